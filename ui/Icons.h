#pragma once
// The program's own icons, drawn rather than loaded so they stay sharp at any scale.

#include <QIcon>

namespace Icons {
// Each drawn `size` pixels square (device-independent).
QIcon information(int size);
QIcon options(int size);
QIcon close(int size);
QIcon application(int size);
} // namespace Icons
