#include "camera/panelflags.h"
#include "camera/paths.h"

namespace kdx {

bool infoflag = false;
bool checkencoder = false;

Paths& paths() {
    static Paths p;
    return p;
}

}  // namespace kdx
