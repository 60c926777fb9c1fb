// Not built: the camera model is the tests' and tools' own; the panel may not use it.
#pragma once
#include "cameramodel/cameramodel.h"
