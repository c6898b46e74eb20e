#pragma once
// The look both CAN frame windows share: the columns N to Dimension and the
// byte lists.

#include "editors/TableWindow.h"

namespace FrameLooks {

inline constexpr int NumberWidth = 40;

// Enable, CobID, Type, Dimension, then `middle`, Byte1 to Byte8 and the Mnemonic of `mnemonicWidth`.
QList<ColumnLook> columns(const QList<ColumnLook> &middle, int mnemonicWidth);

} // namespace FrameLooks
