// Every file-system location the panel uses comes from here, so that a run
// off the Pi (or a test) can point them at other folders.
#pragma once

#include <string>

namespace kdx {

struct Paths {
    std::string home = "/home/pi";    // autosave and user memories live below it
    std::string media = "/media/pi";  // USB sticks are mounted below it

    std::string autosaveDir() const { return home + "/Autosave"; }
    std::string profilesDir() const { return home + "/Profiles"; }
    std::string namesFile() const { return home + "/Profiles/Names/Names.kdx"; }
};

Paths& paths();

}  // namespace kdx
