/*
 * Sets up the receive frame window: a static layout with its texts and columns goes to
 * FrameTableWindow along with the receive frame table, and ACG_CAN_Receive is bound to the grid
 * the base built.
 */
#include "editors/ReceiveFramesWindow.h"

#include "model/CanFrames.h"
#include "model/TableHeaders.h"
#include "editors/FrameLooks.h"

namespace {

const TableWindowLayout &windowLayout()
{
    using namespace FrameLooks;
    using namespace ColumnTint;
    // Static, so the reference handed to the base stays valid; the one middle column is green and
    // 75 wide, and the Mnemonic is 185.
    static const TableWindowLayout l{
        "FReceiveCAN",
        "ACG_CAN_Receive",
        {1010, 337},
        NumberWidth,
        columns({{75, Green, {}}}, 185),
        {
            1900,
            1901,
            {1902, 1903, 1904, 1905, 1906, 1907},
            {1923, 1924, 1925, 1926, 1927, 1928},
            TableHeaders::Receive,
            // 1933 describes no column of this table: TimeOut takes 1934, the
            // bytes 1935 to 1942 and the Mnemonic 1943.
            {1929, 1930, 1931, 1932, 1934, 1935, 1936, 1937, 1938, 1939, 1940, 1941, 1942, 1943},
            1958,
            false,
            3002,
        },
        &ProgramState::receiveFramesFile,
        true,
    };
    return l;
}

} // namespace

// ACG_CAN_Receive is initialised after the base, so grid() already exists.
ReceiveFramesWindow::ReceiveFramesWindow(AppContext &context, QWidget *parent)
    : FrameTableWindow(context, receiveFrames(), windowLayout(), parent)
    , ACG_CAN_Receive(grid())
{
}
