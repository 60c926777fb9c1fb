/*
 * Defines the two process-wide switches, both off at start.
 */
#include "camera/panelflags.h"

namespace kdx {

bool infoflag = false;
bool checkencoder = false;

}  // namespace kdx
