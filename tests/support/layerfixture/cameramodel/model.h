// Not built: the camera model uses nothing after the transports.
#pragma once
#include "control/knobs.h"
#include "link/viscaip.h"
