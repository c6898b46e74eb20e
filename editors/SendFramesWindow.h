#pragma once
// The CAN send frame window: the 512 rules of CAN_Send_Frames.xml.

#include "editors/TableWindow.h"

class SendFramesWindow : public FrameTableWindow
{
    Q_OBJECT
public:
    SendFramesWindow(AppContext &context, QWidget *parent = nullptr);

    RuleGridWidget *ACG_CAN_Transmit;
};
