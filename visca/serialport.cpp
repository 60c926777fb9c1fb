#include "visca/serialport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kdx {

namespace {
// The line settings found at start; kept, never restored.
struct termios oldtio;
struct termios newtio;
}  // namespace

int openport(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_NOCTTY); }

void configureport(int fd) {
    tcgetattr(fd, &oldtio);
    std::memset(&newtio, 0, sizeof newtio);
    newtio.c_cflag = B9600 | CS8 | CLOCAL | CREAD;
    newtio.c_iflag = IGNPAR;
    newtio.c_oflag = 0;
    newtio.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &newtio);
}

void SerialLink::send(const std::uint8_t* data, std::size_t length) {
    if (fd_ < 0) return;
    std::size_t done = 0;
    int waits = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full simulation line drops whole packets, never half of one;
            // a started packet gets a bounded wait to finish.
            if (drop_ && (done == 0 || ++waits > 200)) return;
            usleep(1000);
            continue;
        }
        return;  // other errors: the camera misses the packet
    }
}

}  // namespace kdx
