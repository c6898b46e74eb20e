#pragma once
// Before "Update Device UDP" compiles: the integrity warnings of the open
// configuration, with Continue and Cancel. Warnings never block; errors and
// unreadable files are left to the compile, which refuses them itself.

class QWidget;
struct AppContext;

// True when the update goes on: no warnings, or Continue was pressed.
bool confirmMapWarnings(QWidget *parent, const AppContext &context);
