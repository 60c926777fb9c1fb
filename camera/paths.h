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
    std::string namesDir() const { return home + "/Profiles/Names"; }
    std::string namesFile() const { return home + "/Profiles/Names/Names.kdx"; }
    // Autosave file of slot n: Cam1 ... Cam7.
    std::string autosaveFile(int n) const { return autosaveDir() + "/Cam" + std::to_string(n); }
    // File of user memory n: Profile1 ... Profile7.
    std::string profileFile(int n) const { return profilesDir() + "/Profile" + std::to_string(n); }
};

Paths& paths();

// Makes the Autosave, Profiles and Profiles/Names folders under `p.home`
// where they are missing (the home folder itself and the media folder are
// never made). False when one could not be made or is not a folder; `error`
// then holds "<folder>: <reason>" for the first of them.
bool ensureFolders(const Paths& p, std::string* error = nullptr);

// Whether the panel can save below `p.home`, found by doing what a save does
// (a file created and removed again) in the home folder and in each of its
// three folders that exists: a read-only mount or a sandbox shows only in the
// attempt, not in the permission bits. The home folder is made first when
// missing. Empty when everything worked, else one line's text naming the
// folder and the reason.
std::string homeUnusable(const Paths& p);

}  // namespace kdx
