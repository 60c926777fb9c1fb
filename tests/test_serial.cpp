// The serial link: opening and line settings, whole packets written in order
// by the writer thread (short writes, a stopped line, a line nobody reads, a
// replugged adapter), the address byte, the value encodings and the packet
// templates.
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "link/serialport.h"
#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "support/replugport.h"
#include "support/stderrcapture.h"
#include "visca/packetdecode.h"
#include "visca/packets.h"

using namespace kdx;
using kdx::test::Bytes;
using kdx::test::hex;
using kdx::test::PtyLine;
using kdx::test::toHex;

namespace {

Bytes bytesOf(const Packet& p) { return Bytes(p.data(), p.data() + p.length); }

// Closes a descriptor at the end of a scope.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

struct CatalogueEntry {
    const char* name;
    Packet PacketSet::*member;
    const char* bytes;
};

// The templates as the panel prepares them, in catalogue order.
const CatalogueEntry kCatalogue[] = {
    {"wbmanualpkt", &PacketSet::wbmanualpkt, "81 01 04 35 05 FF"},
    {"rgainpkt", &PacketSet::rgainpkt, "81 01 04 43 00 00 00 00 FF"},
    {"bgainpkt", &PacketSet::bgainpkt, "81 01 04 44 00 00 00 00 FF"},
    {"wbautopkt", &PacketSet::wbautopkt, "81 01 04 35 00 FF"},
    {"wbatwpkt", &PacketSet::wbatwpkt, "81 01 04 35 04 FF"},
    {"wbonepushpkt", &PacketSet::wbonepushpkt, "81 01 04 35 03 FF"},
    {"wbtriggerpkt", &PacketSet::wbtriggerpkt, "81 01 04 10 05 FF"},
    {"wbindoorpkt", &PacketSet::wbindoorpkt, "81 01 04 35 01 FF"},
    {"wboutdoorpkt", &PacketSet::wboutdoorpkt, "81 01 04 35 02 FF"},
    {"colorpkt", &PacketSet::colorpkt, "81 01 04 49 00 00 00 00 FF"},
    {"huepkt", &PacketSet::huepkt, "81 01 04 4F 00 00 00 00 FF"},
    {"aperturepkt", &PacketSet::aperturepkt, "81 01 04 42 00 00 00 00 FF"},
    {"nrpkt", &PacketSet::nrpkt, "81 01 04 53 00 FF"},
    {"gammapkt", &PacketSet::gammapkt, "81 01 04 5B 00 FF"},
    {"pedestalpkt", &PacketSet::pedestalpkt, "81 01 04 1E 00 00 00 00 00 00 FF"},
    {"aeautopkt", &PacketSet::aeautopkt, "81 01 04 39 00 FF"},
    {"aeoffsetpkt", &PacketSet::aeoffsetpkt, "81 01 04 3E 02 FF"},
    {"aemanualpkt", &PacketSet::aemanualpkt, "81 01 04 39 03 FF"},
    {"backlightpkt", &PacketSet::backlightpkt, "81 01 04 33 02 FF"},
    {"shutterpkt", &PacketSet::shutterpkt, "81 01 04 4A 00 00 00 00 FF"},
    {"irispkt", &PacketSet::irispkt, "81 01 04 4B 00 00 00 00 FF"},
    {"gainpkt", &PacketSet::gainpkt, "81 01 04 4C 00 00 00 00 FF"},
    {"brightpkt", &PacketSet::brightpkt, "81 01 04 4E 00 00 00 00 FF"},
    {"mfpkt", &PacketSet::mfpkt, "81 01 04 38 03 FF"},
    {"afpkt", &PacketSet::afpkt, "81 01 04 38 02 FF"},
    {"focuspkt", &PacketSet::focuspkt, "81 01 04 48 00 00 00 00 FF"},
    {"zoompkt", &PacketSet::zoompkt, "81 01 04 47 00 00 00 00 FF"},
    {"dzoomonpkt", &PacketSet::dzoomonpkt, "81 01 04 06 02 FF"},
    {"dzoomtelepkt", &PacketSet::dzoomtelepkt, "81 01 04 06 20 FF"},
    {"dzoomwidepkt", &PacketSet::dzoomwidepkt, "81 01 04 06 30 FF"},
    {"dzoompkt", &PacketSet::dzoompkt, "81 01 04 46 00 00 00 00 FF"},
    {"tiltuppkt", &PacketSet::tiltuppkt, "81 01 06 01 0C 01 03 01 FF"},
    {"tiltdownpkt", &PacketSet::tiltdownpkt, "81 01 06 01 0C 0C 03 02 FF"},
    {"panleftpkt", &PacketSet::panleftpkt, "81 01 06 01 0C 0C 01 03 FF"},
    {"panrightpkt", &PacketSet::panrightpkt, "81 01 06 01 0C 0C 02 03 FF"},
    {"ptstoppkt", &PacketSet::ptstoppkt, "81 01 06 01 0C 0C 03 03 FF"},
    {"fliponpkt", &PacketSet::fliponpkt, "81 01 04 66 02 FF"},
    {"flipoffpkt", &PacketSet::flipoffpkt, "81 01 04 66 03 FF"},
    {"mirroronpkt", &PacketSet::mirroronpkt, "81 01 04 61 02 FF"},
    {"mirroroffpkt", &PacketSet::mirroroffpkt, "81 01 04 61 03 FF"},
    {"icronpkt", &PacketSet::icronpkt, "81 01 04 01 02 FF"},
    {"icroffpkt", &PacketSet::icroffpkt, "81 01 04 01 03 FF"},
    {"autoicronpkt", &PacketSet::autoicronpkt, "81 01 04 51 02 FF"},
    {"autoicroffpkt", &PacketSet::autoicroffpkt, "81 01 04 51 03 FF"},
    {"menupkt", &PacketSet::menupkt, "81 01 06 06 00 FF"},
    {"formatpkt", &PacketSet::formatpkt, "81 01 04 24 72 00 00 FF"},
    {"tallyredpkt", &PacketSet::tallyredpkt, "81 01 7E 01 0A 00 03 FF"},
    {"tallygreenpkt", &PacketSet::tallygreenpkt, "81 01 7E 01 0A 01 03 FF"},
};
constexpr int kCatalogueSize = int(sizeof kCatalogue / sizeof kCatalogue[0]);
static_assert(kCatalogueSize == PacketSet::kCount, "one entry per template");

enum Encoding { TwoNibbles, FourNibbles, WholeByte };

// A 9-byte gain packet carrying a running number in bytes 4 to 7, so a test
// can tell which packets arrived and in which order.
Packet numbered(unsigned n) {
    PacketSet set;
    Packet p = set.gainpkt;
    putFourNibbles(p, 4, static_cast<int>(n));
    return p;
}

unsigned numberOf(const Bytes& p) { return (p[4] << 12) | (p[5] << 8) | (p[6] << 4) | p[7]; }

// Every packet is a whole 9-byte numbered one and the numbers rise: what
// arrived is the sent sequence with some packets left out, never cut.
void checkWholeAndInOrder(const Bytes& bytes, std::size_t* count) {
    const auto packets = PtyLine::packets(bytes);
    long last = -1;
    for (const Bytes& p : packets) {
        QVERIFY2(p.size() == 9 && p[0] == 0x81 && p[1] == 0x01 && p[2] == 0x04 && p[3] == 0x4C && p[8] == 0xFF,
                 toHex(p).c_str());
        QVERIFY2(long(numberOf(p)) > last, toHex(p).c_str());
        last = numberOf(p);
    }
    *count = packets.size();
}

// Reads whatever the master side holds right now.
Bytes readAvailable(int fd) {
    Bytes out;
    unsigned char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// A late reader: takes what the line holds until the link has nothing left.
Bytes readUntilDrained(SerialLink& link, int masterFd) {
    Bytes bytes;
    for (int rounds = 0; rounds < 2000; ++rounds) {
        const bool drained = link.drain(50);
        const Bytes more = readAvailable(masterFd);
        bytes.insert(bytes.end(), more.begin(), more.end());
        if (drained && more.empty()) break;
    }
    return bytes;
}

}  // namespace

class TestSerial : public QObject {
    Q_OBJECT

private slots:
    void configuredLineSettings();
    void configureFlushesPendingInput();
    void openMissingPort();
    void openRefusesWhatIsNoTerminal_data();
    void openRefusesWhatIsNoTerminal();
    void sendWritesWholePacketOnce();
    void sendFinishesShortWrites();
    void stoppedLineDropsWholePacketsOncePerEpisode();
    void unreadPseudoTerminalGetsNoTornPacket();
    void finishTakesWhatTheLineTakesAndEndsTheLink();
    void stalledReaderFindsWholePacketsAcrossAStop();
    void sendersOnOtherThreadsDuringTheStop();
    void lostLineIsReopenedAndReported();
    void addressByteIsTheOnlyDifferenceBetweenCameras();
    void encodings_data();
    void encodings();
    void catalogue_data();
    void catalogue();
};

void TestSerial::configuredLineSettings() {
    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY2(fd >= 0, strerror(errno));
    Fd guard(fd);
    // The descriptor must not be the process's controlling terminal, and it
    // is a blocking one: the real line waits for the UART rather than drop.
    QVERIFY((fcntl(fd, F_GETFL) & O_NONBLOCK) == 0);
    QVERIFY((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR);

    configureport(fd);
    termios t{};
    QCOMPARE(tcgetattr(fd, &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(cfgetispeed(&t), speed_t(B9600));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(t.c_cflag & CLOCAL);
    QVERIFY(t.c_cflag & CREAD);
    QVERIFY(!(t.c_cflag & PARENB));
    QVERIFY(!(t.c_cflag & CSTOPB));
    QVERIFY(!(t.c_cflag & CRTSCTS));
    QCOMPARE(t.c_iflag, tcflag_t(IGNPAR));
    QCOMPARE(t.c_oflag, tcflag_t(0));
    QVERIFY(!(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG)));
    QCOMPARE(int(t.c_cc[VMIN]), 0);
    QCOMPARE(int(t.c_cc[VTIME]), 0);
}

// Whatever the cameras sent before start-up is thrown away.
void TestSerial::configureFlushesPendingInput() {
    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    Fd guard(fd);
    termios raw{};
    QCOMPARE(tcgetattr(fd, &raw), 0);
    cfmakeraw(&raw);
    QCOMPARE(tcsetattr(fd, TCSANOW, &raw), 0);
    const char junk[] = "\x90\x41\xFF\x90\x51\xFF";
    QCOMPARE(::write(line.masterFd(), junk, sizeof junk - 1), ssize_t(sizeof junk - 1));
    pollfd p{fd, POLLIN, 0};
    QCOMPARE(poll(&p, 1, 20000), 1);  // the bytes have reached the panel's side

    configureport(fd);
    int pending = -1;
    QCOMPARE(ioctl(fd, FIONREAD, &pending), 0);
    QCOMPARE(pending, 0);
}

void TestSerial::openMissingPort() {
    errno = 0;
    QCOMPARE(openport("/no/such/port"), -1);
    QCOMPARE(errno, ENOENT);
}

// A port path that is not a terminal is refused before anything could be
// written to it: a regular file keeps its bytes, and the message names the
// path (an empty one as '').
void TestSerial::openRefusesWhatIsNoTerminal_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // after "PATH: "
    QTest::newRow("regular file") << "file"
                                  << "Not a terminal";
    QTest::newRow("character device that is no tty") << "/dev/null"
                                                     << "Not a terminal";
    QTest::newRow("folder") << "dir"
                            << "Is a directory";
    QTest::newRow("missing") << "missing"
                             << "No such file or directory";
    QTest::newRow("empty path") << ""
                                << "No such file or directory";
}

void TestSerial::openRefusesWhatIsNoTerminal() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::string path;
    const QByteArray content = "a text file that must stay as it is\n";
    if (kind == "file") {
        path = (dir.path() + "/notes.txt").toStdString();
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else if (kind == "dir") {
        path = dir.path().toStdString();
    } else if (kind == "missing") {
        path = (dir.path() + "/ttyUSB9").toStdString();
    } else {
        path = kind.toStdString();
    }
    errno = 0;
    QCOMPARE(openport(path), -1);
    const std::string shown = path.empty() ? std::string("''") : path;
    QCOMPARE(QString::fromStdString(porterror(path, errno)), QString::fromStdString(shown) + ": " + message);
    if (kind == "file") {
        QFile f(QString::fromStdString(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// A packet is one write of its full length: a datagram socket keeps write
// boundaries, so each receive returns exactly one write.
void TestSerial::sendWritesWholePacketOnce() {
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    Fd b(pair[1]);
    SerialLink link(pair[0]);  // the link owns and closes its descriptor
    PacketSet set;
    set.pedestalpkt[0] = 0x83;
    putTwoNibbles(set.pedestalpkt, 8, 21);
    link.send(set.pedestalpkt);
    link.send(set.wbmanualpkt);
    QVERIFY(link.drain(20000));

    unsigned char buf[64];
    ssize_t n = recv(b.fd, buf, sizeof buf, MSG_DONTWAIT);
    QCOMPARE(toHex(Bytes(buf, buf + std::max<ssize_t>(n, 0))), std::string("83 01 04 1E 00 00 00 00 01 05 FF"));
    n = recv(b.fd, buf, sizeof buf, MSG_DONTWAIT);
    QCOMPARE(toHex(Bytes(buf, buf + std::max<ssize_t>(n, 0))), std::string("81 01 04 35 05 FF"));
    QCOMPARE(recv(b.fd, buf, sizeof buf, MSG_DONTWAIT), ssize_t(-1));

    // Through a pseudo-terminal the bytes arrive untranslated.
    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    configureport(fd);
    link.setFd(fd);
    set.focuspkt[0] = 0x87;
    putFourNibbles(set.focuspkt, 4, 0xD0A3);  // 0D, 0A and 03 are line-discipline bytes
    link.send(set.focuspkt);
    QVERIFY(link.drain(20000));
    QCOMPARE(toHex(line.take()), std::string("87 01 04 48 0D 00 0A 03 FF"));
}

// A line kept at the brim by a reader that drains a pseudo-terminal in small
// bites: the writer waits for room packet after packet, and the stream read
// back is exactly the one sent.
void TestSerial::sendFinishesShortWrites() {
    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    configureport(fd);
    SerialLink link(fd);

    constexpr unsigned kPackets = 8000;  // 72 000 bytes, well past the pty's buffer
    Bytes sent;
    Bytes received;
    std::atomic<bool> senderDone{false};
    std::thread reader([&] {
        unsigned char buf[97];
        for (;;) {
            pollfd pf{line.masterFd(), POLLIN, 0};
            if (poll(&pf, 1, senderDone.load() ? 2000 : 100) <= 0) {
                if (senderDone.load()) return;
                continue;
            }
            const ssize_t n = ::read(line.masterFd(), buf, sizeof buf);
            if (n > 0) received.insert(received.end(), buf, buf + n);
        }
    });
    for (unsigned i = 0; i < kPackets; ++i) {
        const Packet p = numbered(i);
        sent.insert(sent.end(), p.data(), p.data() + p.length);
        link.send(p);
        // Keep below the queue's bound: this test is about short writes, not drops.
        if (i % 300 == 299) QVERIFY(link.drain(60000));
    }
    QVERIFY(link.drain(60000));
    senderDone = true;
    reader.join();
    QCOMPARE(link.dropped(), std::size_t(0));
    QCOMPARE(received.size(), sent.size());
    QVERIFY(received == sent);
}

// A line whose output is stopped (a stalled adapter) takes nothing: send()
// still returns at once, the queue fills to its bound and then drops whole
// packets, saying so once; when the line runs again the queued packets go out
// whole and in order, and one more line says it has drained.
void TestSerial::stoppedLineDropsWholePacketsOncePerEpisode() {
    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    configureport(fd);
    Fd control(::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY));
    QVERIFY(control.fd >= 0);
    kdx::test::StderrCapture err;
    SerialLink link(fd);
    std::size_t arrived = 0;

    for (int episode = 1; episode <= 2; ++episode) {
        QCOMPARE(tcflow(control.fd, TCOOFF), 0);
        const unsigned base = unsigned(episode) * 10000;
        constexpr unsigned kPackets = 2000;  // 18 000 bytes: far beyond the bound
        for (unsigned i = 0; i < kPackets; ++i) link.send(numbered(base + i));
        QVERIFY(link.dropped() > 0);
        QCOMPARE(err.lines("dropping whole packets").size(), episode);
        QCOMPARE(err.lines("drained").size(), episode - 1);

        QCOMPARE(tcflow(control.fd, TCOON), 0);
        QVERIFY(link.drain(60000));
        const Bytes bytes = line.take();
        std::size_t count = 0;
        checkWholeAndInOrder(bytes, &count);
        if (QTest::currentTestFailed()) return;
        // The first packets went out; the queue held about its bound of them.
        const auto packets = PtyLine::packets(bytes);
        QCOMPARE(numberOf(packets.front()), base);
        QVERIFY(count * 9 <= SerialLink::kQueueLimit + 4096);
        QVERIFY(count * 9 >= SerialLink::kQueueLimit - 9);
        arrived += count;
        QTRY_COMPARE_WITH_TIMEOUT(err.lines("drained").size(), episode, 20000);
    }
    QCOMPARE(arrived + link.dropped(), std::size_t(2 * 2000));
}

// The stop: on a running line every packet is out when finish() returns; on
// a stopped one it gives up within its time, and the link sends nothing
// afterwards, even when the line runs again.
void TestSerial::finishTakesWhatTheLineTakesAndEndsTheLink() {
    for (const bool stopped : {false, true}) {
        PtyLine line;
        const int fd = openport(line.slavePath());
        QVERIFY(fd >= 0);
        configureport(fd);
        Fd control(::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY));
        QVERIFY(control.fd >= 0);
        if (stopped) QCOMPARE(tcflow(control.fd, TCOOFF), 0);
        kdx::test::StderrCapture err;
        SerialLink link(fd);
        for (unsigned i = 0; i < 50; ++i) link.send(numbered(i));
        QCOMPARE(link.finish(stopped ? 200 : 10000), !stopped);
        link.send(numbered(50));
        if (stopped) QCOMPARE(tcflow(control.fd, TCOON), 0);
        const Bytes bytes = readAvailable(line.masterFd());
        const auto packets = PtyLine::packets(bytes);
        if (stopped) {
            QVERIFY(packets.empty());
        } else {
            std::size_t count = 0;
            checkWholeAndInOrder(bytes, &count);
            QCOMPARE(count, std::size_t(50));
        }
    }
}

// A reader that stops (a stuck adapter; in simulation, a paused reader) while
// the panel stops and starts again on the same line: what it reads later is
// the first run's packets as far as the line took them, then the next run's,
// every one whole, so the camera loses neither the last packet of one run nor
// the first of the next. Two packet lengths, so that no buffer's size lines
// up with the packets by chance. The stop gives up within its time.
void TestSerial::stalledReaderFindsWholePacketsAcrossAStop() {
    kdx::test::StderrCapture err;
    PtyLine line;
    const PacketSet set;
    // Focus positions carry the running number: the decoder takes any 16 bits.
    const auto focusAt = [&set](unsigned n) {
        Packet p = set.focuspkt;
        putFourNibbles(p, 4, int(n));
        return p;
    };
    {
        const int fd = openport(line.slavePath());
        QVERIFY(fd >= 0);
        configureport(fd);
        SerialLink link(fd);
        for (unsigned i = 0; i < 4000; ++i) {  // 68 000 bytes: more than the line holds
            link.send(focusAt(i));
            link.send(set.formatpkt);             // 8 bytes
            if (i % 200 == 199) link.drain(100);  // give the writer time to fill the line
        }
        QVERIFY(link.dropped() > 0);
        QElapsedTimer stop;
        stop.start();
        QVERIFY(!link.finish(300));
        QVERIFY2(stop.elapsed() < 10000, "a stalled line held the stop");
    }
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    configureport(fd);
    SerialLink next(fd);
    next.send(focusAt(50000));
    const Bytes bytes = readUntilDrained(next, line.masterFd());

    const std::vector<DecodedPacket> packets = decodeStream(bytes);
    QVERIFY(packets.size() > 100);
    long last = -1;
    for (const DecodedPacket& p : packets) {
        QVERIFY2(p.ok(), p.describe().c_str());
        if (p.bytes.size() != 9) continue;
        QVERIFY2(long(numberOf(p.bytes)) > last, p.describe().c_str());
        last = long(numberOf(p.bytes));
    }
    QCOMPARE(last, 50000L);
    QCOMPARE(err.lines("was cut").size(), 0);
}

// The network cameras' fallback and the window may still send while the stop
// runs: nothing breaks (the sanitizers' build watches the shared state), no
// packet handed over after finish() returned reaches the line, and a
// descriptor handed over afterwards is closed, not written.
void TestSerial::sendersOnOtherThreadsDuringTheStop() {
    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    configureport(fd);
    SerialLink link(fd);
    std::atomic<bool> sending{true};
    std::atomic<unsigned> sent{0};
    std::thread sender([&] {
        while (sending) {
            // Counted before it is handed over: a number at or past the count
            // read after the stop was sent after the stop.
            const unsigned n = sent++;
            link.send(numbered(n));
            if (n % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    Bytes bytes;
    while (sent < 500) {
        const Bytes more = readAvailable(line.masterFd());  // keep the line moving
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    link.finish(300);
    const unsigned afterStop = sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sending = false;
    sender.join();
    QVERIFY(sent > afterStop);
    const Bytes more = readAvailable(line.masterFd());
    bytes.insert(bytes.end(), more.begin(), more.end());
    std::size_t count = 0;
    checkWholeAndInOrder(bytes, &count);
    QVERIFY(count > 0);
    QVERIFY(numberOf(PtyLine::packets(bytes).back()) < afterStop);

    const int late = openport(line.slavePath());
    QVERIFY(late >= 0);
    link.setFd(late);
    QCOMPARE(fcntl(late, F_GETFD), -1);
    QCOMPARE(errno, EBADF);
    QCOMPARE(link.fd(), -1);
}

// Simulation without a reader: the pseudo-terminal's buffer fills and stays
// full while packets keep coming. Nothing blocks, and a late reader finds a
// clean packet stream (a packet cut by the full buffer is finished as room
// appears). A link ends promptly even with a full line and a full queue.
void TestSerial::unreadPseudoTerminalGetsNoTornPacket() {
    kdx::test::StderrCapture err;
    {
        PtyLine quiet;
        SerialLink abandoned(openport(quiet.slavePath()));
        for (unsigned i = 0; i < 5000; ++i) abandoned.send(numbered(i));
    }

    PtyLine line;
    const int fd = openport(line.slavePath());
    QVERIFY(fd >= 0);
    configureport(fd);
    SerialLink link(fd);
    for (unsigned i = 0; i < 20000; ++i) {
        link.send(numbered(i));
        if (i % 2000 == 1999) link.drain(200);  // give the writer time to fill the line
    }
    QVERIFY(link.dropped() > 0);

    const Bytes bytes = readUntilDrained(link, line.masterFd());
    std::size_t count = 0;
    checkWholeAndInOrder(bytes, &count);
    QVERIFY(count > 0);
    QCOMPARE(count + link.dropped(), std::size_t(20000));
}

// An adapter that vanishes (here: the pseudo-terminal's other end closes, so
// writes fail with EIO) is closed, reported once, and opened again at the same
// path once it is back; the line is configured and the owner is told, so it
// can push the cameras' state. Packets sent while it is gone are not queued.
void TestSerial::lostLineIsReopenedAndReported() {
    kdx::test::ReplugPort adapter;
    const std::string& path = adapter.path();

    kdx::test::StderrCapture err;
    const int fd = openport(path);
    QVERIFY(fd >= 0);
    configureport(fd);
    SerialLink link(fd);
    link.setPath(path);
    std::atomic<int> reconnects{0};
    link.setReconnected([&] { ++reconnects; });

    link.send(numbered(1));
    QVERIFY(link.drain(20000));
    QCOMPARE(toHex(adapter.line().take()), toHex(bytesOf(numbered(1))));

    adapter.unplug();
    for (unsigned i = 2; i < 50; ++i) link.send(numbered(i));
    QTRY_VERIFY_WITH_TIMEOUT(link.lost(), 20000);
    QCOMPARE(link.fd(), -1);
    for (unsigned i = 50; i < 60; ++i) link.send(numbered(i));  // dropped: the line is gone
    QCOMPARE(err.lines(QString::fromStdString(path) + " lost").size(), 1);
    QCOMPARE(reconnects.load(), 0);

    QVERIFY(adapter.plug());  // plugged back, maybe under another number
    PtyLine& second = adapter.line();
    QTRY_COMPARE_WITH_TIMEOUT(reconnects.load(), 1, 20000);
    QVERIFY(!link.lost());
    QCOMPARE(err.lines(QString::fromStdString(path) + " is back").size(), 1);
    QCOMPARE(err.lines(" lost").size(), 1);

    // Configured like the first time, and carrying packets again.
    Fd probe(::open(second.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
    termios t{};
    QCOMPARE(tcgetattr(probe.fd, &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B9600));
    QCOMPARE(t.c_iflag, tcflag_t(IGNPAR));
    link.send(numbered(99));
    QVERIFY(link.drain(20000));
    QCOMPARE(toHex(second.take()), toHex(bytesOf(numbered(99))));
}

// The same operations for the cameras with ids 1 and 7 send the same
// packets but for byte 0.
void TestSerial::addressByteIsTheOnlyDifferenceBetweenCameras() {
    kdx::test::CommandRig rig;
    rig.select(1);
    rig.commands.block485();
    rig.commands.gain(1);
    rig.commands.focus(2);
    const auto first = rig.line.takePackets();
    rig.select(7);
    rig.commands.block485();
    rig.commands.gain(1);
    rig.commands.focus(2);
    const auto seventh = rig.line.takePackets();

    QVERIFY(!first.empty());
    QCOMPARE(seventh.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        QCOMPARE(int(first[i].at(0)), 0x81);
        QCOMPARE(int(seventh[i].at(0)), 0x87);
        QCOMPARE(toHex(Bytes(seventh[i].begin() + 1, seventh[i].end())),
                 toHex(Bytes(first[i].begin() + 1, first[i].end())));
    }
}

void TestSerial::encodings_data() {
    QTest::addColumn<int>("encoding");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("expected");  // the encoded bytes, hex

    QTest::newRow("two nibbles 0") << int(TwoNibbles) << 0 << QByteArray("00 00");
    QTest::newRow("two nibbles 130") << int(TwoNibbles) << 130 << QByteArray("08 02");
    QTest::newRow("two nibbles 255") << int(TwoNibbles) << 255 << QByteArray("0F 0F");
    QTest::newRow("two nibbles 300 keeps p's low byte") << int(TwoNibbles) << 300 << QByteArray("12 0C");
    QTest::newRow("two nibbles 4096") << int(TwoNibbles) << 4096 << QByteArray("00 00");
    // Division and remainder truncate toward zero; only the low 8 bits go out.
    QTest::newRow("two nibbles -1") << int(TwoNibbles) << -1 << QByteArray("00 FF");
    QTest::newRow("two nibbles -16") << int(TwoNibbles) << -16 << QByteArray("FF 00");
    QTest::newRow("two nibbles -17") << int(TwoNibbles) << -17 << QByteArray("FF FF");
    QTest::newRow("four nibbles 0") << int(FourNibbles) << 0 << QByteArray("00 00 00 00");
    QTest::newRow("four nibbles 8000") << int(FourNibbles) << 8000 << QByteArray("01 0F 04 00");
    QTest::newRow("four nibbles 34000") << int(FourNibbles) << 34000 << QByteArray("08 04 0D 00");
    QTest::newRow("four nibbles 65535") << int(FourNibbles) << 65535 << QByteArray("0F 0F 0F 0F");
    QTest::newRow("four nibbles 70000") << int(FourNibbles) << 70000 << QByteArray("11 01 07 00");
    QTest::newRow("four nibbles -1") << int(FourNibbles) << -1 << QByteArray("FF 0F 0F 0F");
    QTest::newRow("whole byte 7") << int(WholeByte) << 7 << QByteArray("07");
    QTest::newRow("whole byte 255") << int(WholeByte) << 255 << QByteArray("FF");
    QTest::newRow("whole byte 300") << int(WholeByte) << 300 << QByteArray("2C");
    QTest::newRow("whole byte -1") << int(WholeByte) << -1 << QByteArray("FF");
}

void TestSerial::encodings() {
    QFETCH(int, encoding);
    QFETCH(int, value);
    QFETCH(QByteArray, expected);
    constexpr std::size_t at = 4;
    Packet p;
    p.length = 11;
    p.bytes.fill(0xAA);
    switch (encoding) {
    case TwoNibbles: putTwoNibbles(p, at, value); break;
    case FourNibbles: putFourNibbles(p, at, value); break;
    default: putByte(p, at, value); break;
    }
    const Bytes want = hex(expected.constData());
    QCOMPARE(toHex(Bytes(p.data() + at, p.data() + at + want.size())), toHex(want));
    // Nothing around the encoded bytes is touched.
    for (std::size_t i = 0; i < p.length; ++i)
        if (i < at || i >= at + want.size()) QCOMPARE(int(p[i]), 0xAA);
}

void TestSerial::catalogue_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < kCatalogueSize; ++i) QTest::newRow(kCatalogue[i].name) << i;
}

void TestSerial::catalogue() {
    QFETCH(int, index);
    const CatalogueEntry& entry = kCatalogue[index];
    const PacketSet set;
    const Packet& packet = set.*(entry.member);
    QCOMPARE(toHex(bytesOf(packet)), toHex(hex(entry.bytes)));
    QCOMPARE(int(packet[0]), 0x81);
    QCOMPARE(int(packet[packet.length - 1]), 0xFF);
    // all() lists the same template at the same place.
    QCOMPARE(set.all()[std::size_t(index)], &packet);
}

QTEST_GUILESS_MAIN(TestSerial)
#include "test_serial.moc"
