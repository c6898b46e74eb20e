#pragma once
// The settings file is core: it lives in common/ with the rest of the core.
#include "common/Settings.h"
