// Protocol code may not reach for a transport.
#pragma once
#include "link/serialport.h"
