// Not built: the layer check's own test expects this include to be refused.
#pragma once
#include "control/dispatch.h"
