// A serial adapter's steady path (as /dev/serial/by-id gives one) in front of
// a pseudo-terminal that can be unplugged and plugged back, maybe under
// another number: what the line's reopening is tested with.
#pragma once

#include <unistd.h>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "support/ptyline.h"

namespace kdx::test {

class ReplugPort {
public:
    ReplugPort() : path_(dir_.path().toStdString() + "/ttyUSB0") { plug(); }

    const std::string& path() const { return path_; }
    PtyLine& line() { return *line_; }
    // The other end closes: writes to the line fail with EIO.
    void unplug() { line_.reset(); }
    // A new pseudo-terminal behind the same path; false when the link failed.
    bool plug() {
        line_ = std::make_unique<PtyLine>();
        ::unlink(path_.c_str());
        return ::symlink(line_->slavePath().c_str(), path_.c_str()) == 0;
    }

private:
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<PtyLine> line_;
};

}  // namespace kdx::test
