// The serial link: line settings, whole-packet writes, the address byte, the
// value encodings and the packet templates.
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "visca/packets.h"
#include "visca/serialport.h"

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
};
constexpr int kCatalogueSize = int(sizeof kCatalogue / sizeof kCatalogue[0]);
static_assert(kCatalogueSize == PacketSet::kCount, "one entry per template");

enum Encoding { TwoNibbles, FourNibbles, WholeByte };

}  // namespace

class TestSerial : public QObject {
    Q_OBJECT

private slots:
    void configuredLineSettings();
    void configureFlushesPendingInput();
    void openMissingPort();
    void sendWritesWholePacketOnce();
    void sendFinishesShortWrites();
    void fullLineDropsWholePacketsWhenAsked();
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

// A packet is one write of its full length: a datagram socket keeps write
// boundaries, so each receive returns exactly one write.
void TestSerial::sendWritesWholePacketOnce() {
    int pair[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    Fd a(pair[0]), b(pair[1]);
    SerialLink link(a.fd);
    PacketSet set;
    set.pedestalpkt[0] = 0x83;
    putTwoNibbles(set.pedestalpkt, 8, 21);
    link.send(set.pedestalpkt);
    link.send(set.wbmanualpkt);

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
    Fd guard(fd);
    configureport(fd);
    link.setFd(fd);
    set.focuspkt[0] = 0x87;
    putFourNibbles(set.focuspkt, 4, 0xD0A3);  // 0D, 0A and 03 are line-discipline bytes
    link.send(set.focuspkt);
    QCOMPARE(toHex(line.take()), std::string("87 01 04 48 0D 00 0A 03 FF"));
}

// A write the line takes only in part is finished, in order: a pipe with a
// one-page buffer accepts a long burst a page at a time while a reader drains
// it in small bites.
void TestSerial::sendFinishesShortWrites() {
    int p[2];
    QCOMPARE(pipe2(p, O_NONBLOCK), 0);
    Fd readEnd(p[0]), writeEnd(p[1]);
    QVERIFY(fcntl(writeEnd.fd, F_SETPIPE_SZ, 4096) >= 4096);

    Bytes stream(64 * 1024);
    for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);

    Bytes received;
    std::atomic<bool> writerDone{false};
    std::thread reader([&] {
        unsigned char buf[97];
        for (;;) {
            const ssize_t n = ::read(readEnd.fd, buf, sizeof buf);
            if (n > 0) {
                received.insert(received.end(), buf, buf + n);
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                if (writerDone.load() && received.size() >= stream.size()) return;
                if (writerDone.load()) {
                    pollfd pf{readEnd.fd, POLLIN, 0};
                    if (poll(&pf, 1, 1000) <= 0) return;
                    continue;
                }
                std::this_thread::yield();
                continue;
            }
            return;
        }
    });
    SerialLink link(writeEnd.fd);
    link.send(stream.data(), stream.size());
    writerDone = true;
    reader.join();
    QCOMPARE(received.size(), stream.size());
    QVERIFY(received == stream);
}

// In simulation nobody may be reading: a full line drops whole packets and
// never blocks, and what did go out is a clean packet stream.
void TestSerial::fullLineDropsWholePacketsWhenAsked() {
    int p[2];
    QCOMPARE(pipe2(p, O_NONBLOCK), 0);
    Fd readEnd(p[0]), writeEnd(p[1]);
    QVERIFY(fcntl(writeEnd.fd, F_SETPIPE_SZ, 4096) >= 4096);
    SerialLink link(writeEnd.fd);
    link.setDropWhenFull(true);
    PacketSet set;
    for (int i = 0; i < 2000; ++i) {
        putTwoNibbles(set.gainpkt, 6, i & 0xFF);
        link.send(set.gainpkt);
    }
    Bytes out;
    unsigned char buf[4096];
    for (ssize_t n; (n = ::read(readEnd.fd, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    QVERIFY(!out.empty());
    QVERIFY(out.size() < 2000u * 9u);
    QCOMPARE(out.size() % 9, std::size_t(0));
    const auto packets = PtyLine::packets(out);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        QCOMPARE(packets[i].size(), std::size_t(9));
        const unsigned v = packets[i][6] * 16u + packets[i][7];
        QCOMPARE(v, unsigned(i & 0xFF));  // the first ones went out, in order
    }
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
