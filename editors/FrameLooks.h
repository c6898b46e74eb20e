#pragma once
// The look both CAN frame windows share: the columns N to Dimension, the byte
// lists and the tints.

#include "editors/TableWindow.h"

namespace FrameLooks {

inline const QColor Orange(255, 216, 176);
inline const QColor Cyan(224, 250, 254);
inline const QColor Green(168, 255, 168);
inline const QColor Pink(252, 214, 244);
inline constexpr int NumberWidth = 40;

// Enable, CobID, Type, Dimension, then `middle`, Byte1 to Byte8 and the Mnemonic of `mnemonicWidth`.
QList<ColumnLook> columns(const QList<ColumnLook> &middle, int mnemonicWidth);

} // namespace FrameLooks
