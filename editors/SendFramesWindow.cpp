/*
 * Builds the CAN send frame window from one static layout and the sendFrames() table, and hands
 * both to FrameTableWindow; the grid that base builds is kept as ACG_CAN_Transmit.
 */
#include "editors/SendFramesWindow.h"

#include "model/CanFrames.h"
#include "model/TableHeaders.h"
#include "editors/FrameLooks.h"

namespace {

const TableWindowLayout &windowLayout()
{
    using namespace FrameLooks;
    using namespace ColumnTint;
    // Built once on first call and kept for the program's life, which the reference TableWindow
    // holds to it needs. Here false means the delete question gets the row number appended, and
    // the final true turns on the Enter jump and double-click sizing.
    static const TableWindowLayout l{
        "FTransmitCAN",
        "ACG_CAN_Transmit",
        {1100, 337},
        NumberWidth,
        columns({{65, Green, {}}, {50, Green, {}}, {55, Green, {}}, {70, Green, {}}}, 110),
        {
            2000,
            2001,
            {2002, 2003, 2004, 2005, 2006, 2007},
            {2025, 2026, 2027, 2028, 2029, 2030},
            TableHeaders::Send,
            {2031, 2032, 2033, 2034, 2035, 2063, 2036, 2037, 2038, 2039, 2040, 2041, 2042, 2043, 2044, 2045, 2046},
            2061,
            false,
            3002,
        },
        &ProgramState::sendFramesFile,
        true,
    };
    return l;
}

} // namespace

SendFramesWindow::SendFramesWindow(AppContext &context, QWidget *parent)
    : FrameTableWindow(context, sendFrames(), windowLayout(), parent)
    , ACG_CAN_Transmit(grid())
{
}
