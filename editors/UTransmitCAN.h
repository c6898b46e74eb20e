#pragma once
// The CAN send frame window: the 512 rules of CAN_Send_Frames.xml.

#include "editors/TableWindow.h"

class TFTransmitCAN : public FrameTableWindow
{
    Q_OBJECT
public:
    TFTransmitCAN(AppContext &context, QWidget *parent = nullptr);

    RuleGridWidget *ACG_CAN_Transmit;
};
