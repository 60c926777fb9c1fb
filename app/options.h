// Command-line options. With none the panel behaves exactly as on the Pi:
// /dev/ttyS0, /home/pi, /media/pi, real GPIO, full screen, no pointer.
#pragma once

#include <QStringList>
#include <string>

namespace kdx {

struct Options {
    std::string serial = "/dev/ttyS0";
    bool serialGiven = false;
    std::string home = "/home/pi";
    bool homeGiven = false;
    std::string media = "/media/pi";
    std::string cameras = "/etc/kdx/cameras";  // which cameras are on the network
    bool camerasGiven = false;
    std::string tally = "/etc/kdx/tally";  // where tally comes from
    bool tallyGiven = false;
    std::string gpiochip;  // empty: the header's chip by label, else gpiochip0
    bool simulate = false;
    bool fitScreen = false;  // a larger screen shows the panel scaled and centred
};

enum class ParseResult { Run, ExitOk, ExitError };

constexpr const char* kVersionLabel = "KDX V1.08";

// The home folder cannot take a file (sysexits' EX_CANTCREAT, which the
// journal names "CANTCREAT").
constexpr int kExitHomeUnusable = 73;

// Parses the arguments (the program name first). Help, version and errors
// are printed here; the result says whether to go on. Qt's own arguments
// (-platform, -plugin, -qwindowgeometry, ...) are left to the application.
ParseResult parseOptions(const QStringList& arguments, Options& options);

// The arguments without Qt's standard ones (and their values).
QStringList withoutQtArguments(const QStringList& arguments);

}  // namespace kdx
