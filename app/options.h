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
    std::string gpiochip = "gpiochip0";
    bool simulate = false;
};

enum class ParseResult { Run, ExitOk, ExitError };

constexpr const char* kVersionLabel = "KDX V1.08";

// Parses the arguments (the program name first). Help, version and errors
// are printed here; the result says whether to go on.
ParseResult parseOptions(const QStringList& arguments, Options& options);

}  // namespace kdx
