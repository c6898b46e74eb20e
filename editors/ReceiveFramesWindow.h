#pragma once
// The CAN receive frame window: the 512 rules of CAN_Rec_Frames.xml.

#include "editors/TableWindow.h"

class ReceiveFramesWindow : public FrameTableWindow
{
    Q_OBJECT
public:
    ReceiveFramesWindow(AppContext &context, QWidget *parent = nullptr);

    RuleGridWidget *ACG_CAN_Receive;
};
