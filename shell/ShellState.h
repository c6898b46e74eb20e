#pragma once
// The shell state is core: it lives in common/ with the rest of the core.
#include "common/ShellState.h"
