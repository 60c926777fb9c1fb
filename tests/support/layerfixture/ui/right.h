// Not built: an include the layer check must accept beside the wrong one.
#pragma once
#include "visca/commands.h"
