#pragma once
// The program's own icons, drawn rather than loaded so they stay sharp at any scale.

#include <QIcon>

namespace Icons {
QIcon information();
QIcon options();
QIcon close();
QIcon application();
} // namespace Icons
