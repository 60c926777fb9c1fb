// Tally without a screen: the TSL 3.1, TSL 5.0 and mixer readers over bytes
// built by hand, the tally file, the state per camera, the lamp packets
// (with a clock the test moves) and the receiver on loopback sockets:
// damaged datagrams, senders not named by "from", a TSL 5.0 stream cut
// anywhere, and a mixer that refuses, splits its lines, sends 10 MB without
// a line feed and hangs up.
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "control/tallylamps.h"
#include "support/recordingsink.h"
#include "support/stderrcapture.h"
#include "support/tallybytes.h"
#include "support/waitfor.h"
#include "tally/tallyfile.h"
#include "tally/tallyreceiver.h"
#include "tally/tallystate.h"
#include "tally/tsl.h"

using namespace kdx;
using namespace kdx::test;

// Tests the tally path without a display, from raw bytes up to lamp packets and live sockets. Pure
// functions come first: the TSL 3.1 and TSL 5.0 parsers, the TSL 5.0 unstuffer and the mixer line
// splitter, all fed hand-built bytes. Then come the tally file parser, TallyState's mapping from
// addresses and mixer inputs to camera ids, and TallyLamps, driven by a clock value each test
// passes in. Then TallyReceiver runs against loopback sockets and a FakeMixer, and each check
// polls with waitFor because the receiver works on its own thread. The metatype declaration lets
// TallyBytes serve as a QTest data column.
Q_DECLARE_METATYPE(kdx::test::TallyBytes)

namespace {

// Hang guards only: on a quiet machine each wait takes milliseconds.
constexpr int kGuardMs = 10000;

// Renders reports as "address:state" words joined by spaces, so a whole vector compares as one
// string; a report with both flags set reads "both", and an empty vector gives "".
QString reportsText(const std::vector<TallyReport>& reports) {
    QStringList out;
    for (const TallyReport& r : reports)
        out << QStringLiteral("%1:%2").arg(r.address).arg(r.program && r.preview ? "both"
                                                          : r.program            ? "program"
                                                          : r.preview            ? "preview"
                                                                                 : "off");
    return out.join(QLatin1Char(' '));
}

using kdx::test::waitFor;

// Builds an IPv4 loopback address, with the address and port converted to network byte order.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    return a;
}

// A TCP connection to the panel's TSL 5.0 listener (it may take a moment to open).
int connectTo(int port) {
    // Retries every 10 ms for up to 200 attempts, about two seconds, because the listener opens on
    // the receiver's thread some time after construction; it returns -1 if no attempt succeeds.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopback(port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a write to a closed peer
// into an error instead of SIGPIPE, and any error or zero return stops sending without reporting.
void sendAll(int fd, const TallyBytes& b) {
    std::size_t at = 0;
    while (at < b.size()) {
        const ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += std::size_t(n);
    }
}
void sendText(int fd, const std::string& text) { sendAll(fd, TallyBytes(text.begin(), text.end())); }

// TallyState::lights() is indexed directly by camera id, so id 1 is element 1.
TallyLight lightOf(const TallyState& state, int id) { return state.lights()[std::size_t(id)]; }

// The mixer: a listening socket that refuses until listen() and then takes one connection.
struct FakeMixer {
    int fd = -1;
    int port = 0;
    int conn = -1;
    // boundSocket fills in port, which is how the test learns the address to write into the tally
    // file.
    FakeMixer() { fd = boundSocket(SOCK_STREAM, port); }
    ~FakeMixer() {
        if (conn >= 0) ::close(conn);
        ::close(fd);
    }
    // Until this call the bound socket is not listening, so the receiver's connection attempts are
    // refused.
    void listenNow() const { ::listen(fd, 4); }
    // Waits up to ms for a pending connection and stores it in conn, which the destructor closes.
    bool accept(int ms = kGuardMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        return conn >= 0;
    }
    // The panel's first line on the connection.
    std::string firstLine() const {
        std::string got;
        char ch = 0;
        pollfd p{conn, POLLIN, 0};
        // Reads one byte at a time so that nothing after the first line is consumed; it stops at a
        // line feed, at 100 bytes, or when a single wait times out.
        while (got.size() < 100 && ::poll(&p, 1, kGuardMs) > 0 && ::recv(conn, &ch, 1, 0) == 1) {
            got += ch;
            if (ch == '\n') break;
        }
        return got;
    }
};

}  // namespace

// Each slot is a QtTest case, and each _data slot supplies the rows for the case of the same name.
class TestTally : public QObject {
    Q_OBJECT

private slots:
    void tsl3Datagrams_data();
    void tsl3Datagrams();
    void tsl5Packets_data();
    void tsl5Packets();
    void tsl5StreamCutAnywhere();
    void tsl5StreamResynchronises();
    void mixerLines_data();
    void mixerLines();
    void mixerLineSplitting();
    void tallyFile();
    void tallyFileFaults_data();
    void tallyFileFaults();
    void tallyFileOnDisk();
    void stateMapsAddressesToIds();
    void lampsFollowTally();
    void lampsRepeatForNetworkCameras();
    void receiverReadsTslDatagrams();
    void receiverIgnoresDamageQuietly();
    void receiverRefusesUnnamedSenders();
    void receiverReadsTsl5Stream();
    void receiverFollowsTheMixer();
    void receiverReportsSilence();
    void senderEncodings();
    void senderToolReachesTheReceiver();
};

// An expected value of "" means the parser must return a fault; any other value is the one report
// it must produce.
void TestTally::tsl3Datagrams_data() {
    QTest::addColumn<TallyBytes>("datagram");
    QTest::addColumn<QString>("expected");  // "" when the datagram is not used
    QTest::newRow("program") << tsl3(1, 0x01) << "1:program";
    QTest::newRow("preview") << tsl3(2, 0x02) << "2:preview";
    QTest::newRow("both") << tsl3(3, 0x03) << "3:both";
    QTest::newRow("off") << tsl3(4, 0x00) << "4:off";
    // Only the program and preview bits count, so setting the other tally bits and brightness
    // still reads as off.
    QTest::newRow("tallies 3 and 4, full brightness") << tsl3(5, 0x3C) << "5:off";
    QTest::newRow("address 0") << tsl3(0, 0x01) << "0:program";
    QTest::newRow("address 126") << tsl3(126, 0x02) << "126:preview";
    // Text bytes are not checked, so nulls, line ends and high bytes inside the text do not reject
    // the datagram.
    QTest::newRow("text with any bytes") << tsl3(7, 0x01, std::string("\x00\xFF\xFE\x02\n\r", 6)) << "7:program";
    // Addresses -1 and 127 give the address bytes named in the rows; both fall outside the
    // accepted 0 to 126 and are rejected.
    QTest::newRow("address byte 0x7F") << tsl3(-1, 0x01) << "";
    QTest::newRow("address byte 0xFF") << tsl3(127, 0x01) << "";
    // A control byte with bit 7 set is refused outright, while reserved bit 6 (next row) is
    // ignored.
    QTest::newRow("control bit 7") << tsl3(1, 0x81) << "";
    QTest::newRow("reserved bit 6 set") << tsl3(1, 0x41) << "1:program";
    // A valid datagram is exactly 18 bytes, so one byte less or one byte more must fail.
    TallyBytes shortOne = tsl3(1, 0x01);
    shortOne.pop_back();
    QTest::newRow("17 bytes") << shortOne << "";
    TallyBytes longOne = tsl3(1, 0x01);
    longOne.push_back(' ');
    QTest::newRow("19 bytes") << longOne << "";
    QTest::newRow("empty") << TallyBytes() << "";
}

void TestTally::tsl3Datagrams() {
    QFETCH(TallyBytes, datagram);
    QFETCH(QString, expected);
    TallyReport r;
    const TallyFault fault = parseTsl3(datagram.data(), datagram.size(), r);
    // A report is compared only when the parse is Ok, so a fault is seen as "" whatever the parser
    // left in r.
    QCOMPARE(fault == TallyFault::Ok ? reportsText({r}) : QString(), expected);
}

void TestTally::tsl5Packets_data() {
    QTest::addColumn<TallyBytes>("packet");
    QTest::addColumn<QString>("expected");
    // Each of the three tallies alone, then amber (both at once).
    QTest::newRow("right red") << tsl5({{1, tsl5Control(1, 0, 0)}}) << "1:program";
    QTest::newRow("text green") << tsl5({{2, tsl5Control(0, 2, 0)}}) << "2:preview";
    QTest::newRow("left red, brightness") << tsl5({{3, tsl5Control(0, 0, 1) | 0xC0}}) << "3:program";
    QTest::newRow("amber") << tsl5({{4, tsl5Control(0, 3, 0)}}) << "4:both";
    QTest::newRow("red and green apart") << tsl5({{5, tsl5Control(1, 0, 2)}}) << "5:both";
    QTest::newRow("off") << tsl5({{6, 0}}) << "6:off";
    QTest::newRow("several messages") << tsl5({{1, tsl5Control(1, 1, 1)},
                                               {2, tsl5Control(0, 2, 0), ""},
                                               {300, 0, std::string(40, 'x')}})
                                      << "1:program 2:preview 300:off";
    QTest::newRow("broadcast") << tsl5({{0xFFFF, tsl5Control(2, 0, 0)}}) << "65535:preview";
    QTest::newRow("index with a DLE byte") << tsl5({{0x01FE, tsl5Control(1, 0, 0)}}) << "510:program";
    // Control data (bit 15) carries no tally; the message beside it does.
    QTest::newRow("control data skipped") << tsl5({{1, 0x8001}, {2, tsl5Control(1, 0, 0)}}) << "2:program";
    QTest::newRow("control data only") << tsl5({{1, 0x8001}}) << "";

    // The base packet for the damaged rows; byte 0 is the PBC, as the rows below change it.
    TallyBytes p = tsl5({{1, tsl5Control(1, 0, 0)}});
    TallyBytes lies = p;
    lies[0] += 1;
    QTest::newRow("PBC counts one too many") << lies << "";
    lies = p;
    lies[0] -= 1;
    QTest::newRow("PBC counts one too few") << lies << "";
    // Both the last byte and the PBC are reduced, so the packet length is consistent and only the
    // message's own text length disagrees.
    TallyBytes cut(p.begin(), p.end() - 1);
    cut[0] -= 1;  // a PBC that agrees with the cut
    QTest::newRow("text shorter than its length") << cut << "";
    // Keeps the first 9 bytes and sets PBC to 7, so the outer count matches but the message header
    // inside is incomplete.
    TallyBytes half(p.begin(), p.begin() + 9);
    half[0] = 7;
    QTest::newRow("message header cut") << half << "";
    // Byte 2 is the version and byte 3 is the screen control; a changed value in either makes the
    // whole packet unused.
    TallyBytes version = p;
    version[2] = 1;
    QTest::newRow("version 1") << version << "";
    TallyBytes screen = p;
    screen[3] = 0x02;
    QTest::newRow("screen control") << screen << "";
    QTest::newRow("header only") << tsl5({}) << "";
    // PBC 3 gives five bytes in all, which is shorter than any real header.
    QTest::newRow("five bytes") << TallyBytes{3, 0, 0, 0, 0} << "";
    // A 2100-byte text pushes the packet past the parser's size limit, so it is refused even
    // though the counts agree.
    QTest::newRow("oversize") << tsl5({{1, tsl5Control(1, 0, 0), std::string(2100, 'x')}}) << "";
    QTest::newRow("empty") << TallyBytes() << "";
}

void TestTally::tsl5Packets() {
    QFETCH(TallyBytes, packet);
    QFETCH(QString, expected);
    std::vector<TallyReport> reports;
    const TallyFault fault = parseTsl5(packet.data(), packet.size(), reports);
    // The fault and the reports must agree: Ok only when something was reported, and nothing at
    // all on a fault, never the messages parsed before the bad one.
    QCOMPARE(fault == TallyFault::Ok, !expected.isEmpty());
    QCOMPARE(reportsText(reports), expected);  // a packet not used reports nothing, not half
}

void TestTally::tsl5StreamCutAnywhere() {
    // DLE bytes in the index, the control word and the text, so that the
    // stuffing is exercised at each cut.
    const TallyBytes packet = tsl5({{0x00FE, 0x00FE,
                                     std::string("\xFE\xFE"
                                                 "A",
                                                 3)},
                                    {2, tsl5Control(2, 0, 0), "\xFE"}});
    // The stream is two stuffed packets back to back, and the first carries 0xFE in its index, its
    // control word and its text.
    TallyBytes stream = stuffed(packet);
    const TallyBytes second = stuffed(tsl5({{3, tsl5Control(1, 0, 0)}}));
    stream.insert(stream.end(), second.begin(), second.end());
    // Every split point from 0 to the full length is tried, including splitting before the first
    // byte and after the last, each with a fresh unstuffer so no state carries over.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Tsl5Unstuffer u;
        std::vector<std::vector<std::uint8_t>> packets;
        // Two feeds with the cut between them; the unstuffer has to hold partial packets and
        // half-read DLE pairs across calls.
        u.feed(stream.data(), cut, packets);
        u.feed(stream.data() + cut, stream.size() - cut, packets);
        QCOMPARE(packets.size(), std::size_t(2));
        QVERIFY(packets[0] == packet);
        std::vector<TallyReport> reports;
        QCOMPARE(parseTsl5(packets[1].data(), packets[1].size(), reports), TallyFault::Ok);
        // Nothing may be discarded, so no cut point may make the unstuffer lose its place.
        QCOMPARE(u.discarded(), std::size_t(0));
    }
    // And one byte at a time.
    Tsl5Unstuffer u;
    std::vector<std::vector<std::uint8_t>> packets;
    // Feeding one byte per call is the worst case of the cut test above, with a split at every
    // byte.
    for (const std::uint8_t b : stream) u.feed(&b, 1, packets);
    QCOMPARE(packets.size(), std::size_t(2));
    QVERIFY(packets[0] == packet);
}

void TestTally::tsl5StreamResynchronises() {
    // Leading noise comes first, so the unstuffer must skip bytes until it finds DLE STX.
    const TallyBytes good = stuffed(tsl5({{1, tsl5Control(1, 0, 0)}}));
    TallyBytes stream{'n', 'o', 'i', 's', 'e'};
    // A packet broken off by the next DLE STX, one with a lone DLE, and one
    // whose PBC is beyond any packet: each is dropped, the good ones read.
    const TallyBytes broken(good.begin(), good.begin() + 7);
    stream.insert(stream.end(), broken.begin(), broken.end());
    stream.insert(stream.end(), good.begin(), good.end());
    TallyBytes lone = good;
    // Inserts DLE followed by a byte that is neither DLE nor STX, which the unstuffer must treat
    // as damage.
    lone.insert(lone.begin() + 6, {0xFE, 0x41});
    stream.insert(stream.end(), lone.begin(), lone.end());
    // DLE STX followed by a byte count larger than any packet; the good packet after it must still
    // be found.
    stream.insert(stream.end(), {0xFE, 0x02, 0xFF, 0x7F});
    stream.insert(stream.end(), good.begin(), good.end());
    Tsl5Unstuffer u;
    std::vector<std::vector<std::uint8_t>> packets;
    u.feed(stream.data(), stream.size(), packets);
    QCOMPARE(packets.size(), std::size_t(2));
    for (const auto& p : packets) {
        std::vector<TallyReport> reports;
        QCOMPARE(parseTsl5(p.data(), p.size(), reports), TallyFault::Ok);
        QCOMPARE(reportsText(reports), QStringLiteral("1:program"));
    }
    // Of the five packet starts, only the two good ones come out, and the rest are counted as
    // discarded.
    QVERIFY(u.discarded() > 0);
}

void TestTally::mixerLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // Each digit after "TALLY OK " is one mixer input from 1 upward: 0 is off, 1 is program, 2 is
    // preview.
    QTest::newRow("three inputs") << "TALLY OK 120"
                                  << "1:program 2:preview 3:off";
    QTest::newRow("trailing space") << "TALLY OK 0001 "
                                    << "1:off 2:off 3:off 4:program";
    QTest::newRow("one input") << "TALLY OK 2"
                               << "1:preview";
    // Digit 3 has no meaning, so the whole line is refused rather than the other digits being
    // used.
    QTest::newRow("digit 3") << "TALLY OK 0130"
                             << "";
    QTest::newRow("no digits") << "TALLY OK "
                               << "";
    QTest::newRow("a letter") << "TALLY OK 01a"
                              << "";
    QTest::newRow("subscribe answer") << "SUBSCRIBE OK TALLY"
                                      << "";
    QTest::newRow("lower case") << "tally ok 1"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
}

// As with TSL 5.0, a refused line must leave reports empty.
void TestTally::mixerLines() {
    QFETCH(QString, line);
    QFETCH(QString, expected);
    std::vector<TallyReport> reports;
    const TallyFault fault = parseMixerLine(line.toStdString(), reports);
    QCOMPARE(fault == TallyFault::Ok, !expected.isEmpty());
    QCOMPARE(reportsText(reports), expected);
}

void TestTally::mixerLineSplitting() {
    LineSplitter s;
    std::vector<std::string> lines;
    // CRLF and LF both end a line, and the CR is stripped; "TALL" has no line feed and stays held.
    const std::string text = "TALLY OK 1\r\nTALLY OK 21\nTALL";
    for (const char ch : text) s.feed(reinterpret_cast<const std::uint8_t*>(&ch), 1, lines);
    QCOMPARE(lines, (std::vector<std::string>{"TALLY OK 1", "TALLY OK 21"}));
    // 10 MB without a line feed: dropped whole, its end too; the next line counts.
    lines.clear();
    // The held "TALL" joins this 10 MB run, so the dropped line begins with it.
    const std::string big(1 << 20, '1');
    for (int i = 0; i < 10; ++i) s.feed(reinterpret_cast<const std::uint8_t*>(big.data()), big.size(), lines);
    const std::string rest = "\nTALLY OK 2\n";
    s.feed(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size(), lines);
    // The too-long line is thrown away up to its line feed, tail included; only then does the next
    // line come out, and dropped() counts one line however many bytes it held.
    QCOMPARE(lines, (std::vector<std::string>{"TALLY OK 2"}));
    QCOMPARE(s.dropped(), std::size_t(1));
}

void TestTally::tallyFile() {
    // Covers comment lines, a leading tab, a CRLF ending, a trailing comment after from, a blank
    // line, and two cameras sharing TSL address 1.
    const TallyFile f = parseTally(
        "# sources: listen for TSL, or connect to a mixer\n"
        "listen   tsl3   udp  0.0.0.0:8900\n"
        "listen   tsl5   udp  0.0.0.0:8901\n"
        "\tlisten tsl5   tcp  [::]:8902\r\n"
        "connect  mixer  tcp  192.168.10.20:8099\n"
        "from     192.168.10.20 192.168.10.21      # optional\n"
        "\n"
        "cam 1  tsl 1     lamp red\n"
        "cam 2  tsl 2     lamp red+green\n"
        "cam 3  input 3   lamp none\n"
        "cam 4  tsl 1\n",
        "/etc/kdx/tally");
    QCOMPARE(f.errors, std::vector<std::string>());
    QCOMPARE(f.sources.size(), std::size_t(4));
    QStringList names;
    // sourceName gives kind, carrier and address, and "in" or "out" shows listen versus connect.
    for (const TallySource& s : f.sources) names << QString::fromStdString(sourceName(s) + (s.listen ? " in" : " out"));
    QCOMPARE(names, (QStringList{"tsl3 udp 0.0.0.0:8900 in", "tsl5 udp 0.0.0.0:8901 in", "tsl5 tcp [::]:8902 in",
                                 "mixer tcp 192.168.10.20:8099 out"}));
    // The bracketed [::] form parses as an IPv6 address.
    QCOMPARE(f.sources[2].address.ss_family, sa_family_t(AF_INET6));
    QCOMPARE(f.from.size(), std::size_t(2));
    QCOMPARE(f.cameras.size(), std::size_t(4));
    QStringList cams;
    for (const TallyCamera& c : f.cameras)
        cams << QStringLiteral("%1 %2 %3 %4").arg(c.id).arg(c.input ? "input" : "tsl").arg(c.address).arg(c.lamps);
    // The last column is the lamp value: red is 1, red+green is 3, none is 0, and a camera with no
    // lamp word also gets 0.
    QCOMPARE(cams, (QStringList{"1 tsl 1 1", "2 tsl 2 3", "3 input 3 0", "4 tsl 1 0"}));
}

void TestTally::tallyFileFaults_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");
    // Each row is a single bad line together with the text its error message must contain.
    QTest::newRow("unknown word") << "listn tsl3 udp 0.0.0.0:1"
                                  << "unknown word 'listn'";
    QTest::newRow("unknown kind") << "listen tsl4 udp 0.0.0.0:1"
                                  << "unknown tally kind 'tsl4'";
    QTest::newRow("unknown carrier") << "listen tsl3 sctp 0.0.0.0:1"
                                     << "unknown carrier 'sctp'";
    QTest::newRow("tsl3 on tcp") << "listen tsl3 tcp 0.0.0.0:1"
                                 << "TSL 3.1 comes by udp";
    QTest::newRow("mixer listened for") << "listen mixer tcp 0.0.0.0:1"
                                        << "connect mixer tcp";
    QTest::newRow("tsl connected to") << "connect tsl5 udp 10.0.0.1:1"
                                      << "listen, not connect";
    QTest::newRow("no port") << "listen tsl3 udp 0.0.0.0"
                             << "needs ADDRESS:PORT";
    QTest::newRow("port 0") << "listen tsl3 udp 0.0.0.0:0"
                            << "bad port";
    QTest::newRow("port 65536") << "listen tsl3 udp 0.0.0.0:65536"
                                << "bad port";
    QTest::newRow("a name") << "connect mixer tcp mixer.lan:8099"
                            << "needs an IPv4 or IPv6 address, not 'mixer.lan'";
    QTest::newRow("missing words") << "listen tsl3 udp"
                                   << "listen needs KIND";
    QTest::newRow("from a name") << "from studio.lan"
                                 << "not 'studio.lan'";
    QTest::newRow("from nothing") << "from"
                                  << "from needs one or more addresses";
    QTest::newRow("camera 8") << "cam 8 tsl 1"
                              << "camera id must be 1 to 7, not '8'";
    QTest::newRow("camera 0") << "cam 0 tsl 1"
                              << "camera id must be 1 to 7";
    QTest::newRow("address too big") << "cam 1 tsl 65536"
                                     << "tsl address must be 0 to 65535";
    QTest::newRow("input 0") << "cam 1 input 0"
                             << "input must be 1 to 9999";
    QTest::newRow("unknown address kind") << "cam 1 gpi 1"
                                          << "unknown tally address 'gpi'";
    QTest::newRow("unknown lamp") << "cam 1 tsl 1 lamp blue"
                                  << "unknown lamp 'blue'";
    QTest::newRow("lamp without kind") << "cam 1 tsl 1 lamp"
                                       << "only lamp red|red+green|none";
    QTest::newRow("cam too short") << "cam 1 tsl"
                                   << "needs cam ID";
    QTest::newRow("camera twice") << "cam 5 tsl 9"
                                  << "camera 5 is named again (first on line 1)";
    // 1100 characters exceed the 1024-character line limit.
    QTest::newRow("overlong") << QString(1100, QLatin1Char('x')) << "line longer than 1024 characters";
}

void TestTally::tallyFileFaults() {
    QFETCH(QString, line);
    QFETCH(QString, reason);
    // The bad line is skipped; the good ones around it still count.
    const TallyFile f =
        parseTally("cam 5 tsl 5 lamp red\n" + line.toStdString() + "\nlisten tsl3 udp 127.0.0.1:9\n", "t");
    QCOMPARE(f.errors.size(), std::size_t(1));
    const QString error = QString::fromStdString(f.errors[0]);
    // Errors are prefixed with "kdx: tally", the name given to parseTally and the line number,
    // here 2.
    QVERIFY2(error.startsWith(QStringLiteral("kdx: tally t:2: ")), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(f.cameras.size(), std::size_t(1));
    QCOMPARE(f.sources.size(), std::size_t(1));
}

void TestTally::tallyFileOnDisk() {
    QTemporaryDir dir;
    const std::string missing = dir.filePath(QStringLiteral("none")).toStdString();
    // The second argument decides whether a missing file is an error: false treats absence as
    // normal, while true reports it.
    QCOMPARE(readTallyFile(missing, false).errors.size(), std::size_t(0));  // the default may be absent
    QCOMPARE(readTallyFile(missing, true).errors,
             std::vector<std::string>{"kdx: tally " + missing + ": No such file or directory; no tally"});
    // A path that exists but is a directory is refused as not a regular file.
    QCOMPARE(readTallyFile(dir.path().toStdString(), false).errors,
             std::vector<std::string>{"kdx: tally " + dir.path().toStdString() + ": not a regular file; no tally"});
    const std::string big = dir.filePath(QStringLiteral("big")).toStdString();
    // One byte over kTallyFileLimit is enough to be refused without reading.
    std::ofstream(big) << std::string(kTallyFileLimit + 1, '#');
    QCOMPARE(readTallyFile(big, true).errors,
             std::vector<std::string>{"kdx: tally " + big + ": larger than 64 KiB, not read; no tally"});
    // The file the package installs names nothing and says nothing.
    const QString example = qEnvironmentVariable("KDX_TALLY_EXAMPLE");
    // The installed example's path comes from the environment, so the build must set
    // KDX_TALLY_EXAMPLE.
    QVERIFY(!example.isEmpty());
    const TallyFile installed = readTallyFile(example.toStdString(), true);
    QCOMPARE(installed.errors, std::vector<std::string>());
    QVERIFY(installed.sources.empty() && installed.cameras.empty() && installed.from.empty());
    // Its example lines ("#listen ...", a '#' straight before a word) are
    // the README's example and read without a fault once uncommented.
    std::ifstream in(example.toStdString());
    std::string uncommented;
    // A line counts as an example only when '#' is directly followed by a character other than a
    // space or another '#'; prose comments such as "# text" and "##" are left out.
    for (std::string l; std::getline(in, l);)
        if (l.size() > 1 && l[0] == '#' && l[1] != ' ' && l[1] != '#') uncommented += l.substr(1) + "\n";
    // The uncommented examples must parse cleanly into four sources and three cameras.
    const TallyFile lines = parseTally(uncommented, "example");
    QCOMPARE(lines.errors, std::vector<std::string>());
    QCOMPARE(lines.sources.size(), std::size_t(4));
    QCOMPARE(lines.cameras.size(), std::size_t(3));
}

void TestTally::stateMapsAddressesToIds() {
    // Cameras 1 and 2 share TSL address 1, camera 3 is on address 2, camera 4 on mixer input 2,
    // and camera 5 on input 9.
    TallyFile f = parseTally("cam 1 tsl 1\ncam 2 tsl 1\ncam 3 tsl 2\ncam 4 input 2\ncam 5 input 9\n", "t");
    TallyState state(f.cameras);
    const unsigned g0 = state.generation();
    // applyTsl returns true when the address matches at least one camera.
    QVERIFY(state.applyTsl({1, true, false}));  // one address, two cameras
    QVERIFY(lightOf(state, 1).program && lightOf(state, 2).program && !lightOf(state, 3).program);
    const unsigned g1 = state.generation();
    QVERIFY(g1 != g0);
    // A repeat of the same report still returns true, but the generation does not change, so
    // whatever watches the generation sees nothing new.
    QVERIFY(state.applyTsl({1, true, false}));  // nothing new: the screen need not look
    QCOMPARE(state.generation(), g1);
    QVERIFY(!state.applyTsl({7, true, false}));  // no camera there
    // The broadcast address reaches every TSL camera and replaces their state, so camera 1 loses
    // program; mixer-input cameras are untouched.
    QVERIFY(state.applyTsl({kTslBroadcast, false, true}));
    QVERIFY(lightOf(state, 3).preview && lightOf(state, 1).preview && !lightOf(state, 1).program);
    QVERIFY(!lightOf(state, 4).preview);  // mixer inputs are not TSL displays
    std::vector<TallyReport> inputs;
    parseMixerLine("TALLY OK 01", inputs);
    state.applyInputs(inputs);
    QVERIFY(lightOf(state, 4).program);
    // Mixer input lists are complete snapshots: an input that is absent from the list goes off,
    // and "TALLY OK 2" lists only input 1.
    parseMixerLine("TALLY OK 2", inputs = {});
    state.applyInputs(inputs);  // input 2 no longer listed: off
    QCOMPARE(lightOf(state, 4), TallyLight());
    // Camera 5's input 9 is never listed, so it stays at the default light.
    QCOMPARE(lightOf(state, 5), TallyLight());
}

void TestTally::lampsFollowTally() {
    PacketSet packets;
    RecordingSink sink;
    TallyFile f = parseTally("cam 1 tsl 1 lamp red\ncam 2 tsl 2 lamp red+green\ncam 3 tsl 3 lamp none\n", "t");
    // The last argument lists network cameras; none here means every lamp is treated as on the
    // line.
    TallyLamps lamps(packets, sink, f.cameras, {});
    const auto t0 = TallyLamps::Clock::now();
    TallyLights lights{};
    // On the first update there is no earlier state to compare with, so every camera with a lamp
    // is sent its state; "lamp none" sends nothing.
    lamps.update(lights, t0);  // the first look tells every lamp
    QCOMPARE(sink.take(),
             (QStringList{"81 01 7E 01 0A 00 03 FF", "82 01 7E 01 0A 00 03 FF", "82 01 7E 01 0A 01 03 FF"}));
    lights[2].preview = true;
    lights[3].program = true;  // no lamp: nothing
    lamps.update(lights, t0);
    QCOMPARE(sink.take(), QStringList{"82 01 7E 01 0A 01 02 FF"});
    // With program and preview both on, a red+green lamp shows only red, as the two packets that
    // follow show.
    lights[2].program = true;  // both: red only
    lamps.update(lights, t0);
    QCOMPARE(sink.take(), (QStringList{"82 01 7E 01 0A 00 02 FF", "82 01 7E 01 0A 01 03 FF"}));
    lamps.update(lights, t0);
    QCOMPARE(sink.take(), QStringList());
    // Line cameras are not told again, however long a lamp stays on.
    lamps.repeat(t0 + std::chrono::seconds(60));
    // repeat sends only to network cameras, so a minute later the line cameras get nothing.
    QCOMPARE(sink.take(), QStringList());
    // The full state of one camera, then of all.
    lamps.push(2, t0);
    // push with an id re-sends that camera's full lamp state even though nothing changed; push(0)
    // re-sends every camera with a lamp.
    QCOMPARE(sink.take(), (QStringList{"82 01 7E 01 0A 00 02 FF", "82 01 7E 01 0A 01 03 FF"}));
    lamps.push(0, t0);
    QCOMPARE(sink.take().size(), 3);
}

void TestTally::lampsRepeatForNetworkCameras() {
    PacketSet packets;
    RecordingSink sink;
    TallyFile f = parseTally("cam 4 tsl 4 lamp red\ncam 5 tsl 5 lamp red\n", "t");
    // Camera 4 is a network camera and camera 5 is on the line.
    TallyLamps lamps(packets, sink, f.cameras, {4});  // 4 on the network, 5 on the line
    const auto t0 = TallyLamps::Clock::now();
    TallyLights lights{};
    lights[4].program = lights[5].program = true;
    lamps.update(lights, t0);
    QCOMPARE(sink.take(), (QStringList{"84 01 7E 01 0A 00 02 FF", "85 01 7E 01 0A 00 02 FF"}));
    // The repeat period is 10 s from the last send: at 9999 ms nothing is sent, and at 10 s camera
    // 4 alone is sent again.
    lamps.repeat(t0 + std::chrono::milliseconds(9999));
    QCOMPARE(sink.take(), QStringList());
    lamps.repeat(t0 + std::chrono::seconds(10));
    QCOMPARE(sink.take(), QStringList{"84 01 7E 01 0A 00 02 FF"});
    // At 15 s only 5 s have passed since the repeat at 10 s, so nothing is sent; the next repeat
    // comes at 20 s.
    lamps.repeat(t0 + std::chrono::seconds(15));
    QCOMPARE(sink.take(), QStringList());
    lamps.repeat(t0 + std::chrono::seconds(20));
    QCOMPARE(sink.take(), QStringList{"84 01 7E 01 0A 00 02 FF"});
    // Off goes once, and is not repeated.
    lights[4].program = false;
    // The off packet goes once on change, and repeat never re-sends a lamp that is off.
    lamps.update(lights, t0 + std::chrono::seconds(21));
    QCOMPARE(sink.take(), QStringList{"84 01 7E 01 0A 00 03 FF"});
    lamps.repeat(t0 + std::chrono::seconds(60));
    QCOMPARE(sink.take(), QStringList());
}

void TestTally::receiverReadsTslDatagrams() {
    // freePort supplies unused ports, and these are written into the tally text the receiver
    // reads.
    const int p3 = freePort(SOCK_DGRAM), p5 = freePort(SOCK_DGRAM);
    const TallyFile f = parseTally("listen tsl3 udp 127.0.0.1:" + std::to_string(p3) + "\nlisten tsl5 udp 127.0.0.1:" +
                                       std::to_string(p5) + "\ncam 1 tsl 1\ncam 2 tsl 2\ncam 3 tsl 3\n",
                                   "t");
    TallyState state(f.cameras);
    TallyReceiver receiver(state, f);
    // The sockets open on the receiver's thread: send until the first is heard.
    QVERIFY(waitFor([&] {
        // Sending is repeated inside the waitFor predicate because datagrams sent before the
        // socket opens are lost.
        sendDatagram(p3, tsl3(1, 0x01));
        return lightOf(state, 1).program;
    }));
    // One TSL 5.0 datagram carries two messages, and both must be applied.
    sendDatagram(p5, tsl5({{2, tsl5Control(0, 2, 0)}, {3, tsl5Control(3, 0, 0)}}));
    QVERIFY(waitFor([&] { return lightOf(state, 2).preview && lightOf(state, 3).program; }));
    // tsl5Control(3, 0, 0) reads as program and preview at once.
    QVERIFY(lightOf(state, 3).preview);
    sendDatagram(p3, tsl3(1, 0x00));
    QVERIFY(waitFor([&] { return !lightOf(state, 1).program; }));
}

void TestTally::receiverIgnoresDamageQuietly() {
    const int port = freePort(SOCK_DGRAM);
    const TallyFile f = parseTally("listen tsl5 udp 127.0.0.1:" + std::to_string(port) + "\ncam 1 tsl 1\n", "t");
    TallyState state(f.cameras);
    StderrCapture err;
    TallyTiming timing;
    TallyReceiver receiver(state, f, timing);
    QVERIFY(waitFor([&] {
        sendDatagram(port, tsl5({{1, tsl5Control(1, 0, 0)}}));
        return lightOf(state, 1).program;
    }));
    TallyBytes lies = tsl5({{1, 0}});
    // Setting the PBC to 0x40 makes the count disagree with the packet's real length.
    lies[0] = 0x40;
    const std::size_t before = receiver.ignored();
    // Sixty bad datagrams in all: a miscounted packet, a 3000-byte run of 0xFE, and a valid packet
    // for an address that no camera uses.
    for (int i = 0; i < 20; ++i) {
        sendDatagram(port, lies);
        sendDatagram(port, TallyBytes(3000, 0xFE));
        sendDatagram(port, tsl5({{9, 0}}));  // no camera has index 9
    }
    // ignored() counts every one of them, while the state keeps the program set before the flood
    // began.
    QVERIFY(waitFor([&] { return receiver.ignored() >= before + 60; }));
    QVERIFY(lightOf(state, 1).program);  // the state is untouched
    // Each kind of message goes to stderr only once however often it happens, so a flood of bad
    // input cannot fill the log.
    QCOMPARE(err.lines(QStringLiteral("damaged")).size(), 1);
    QCOMPARE(err.lines(QStringLiteral("names no camera")).size(), 1);
}

void TestTally::receiverRefusesUnnamedSenders() {
    const int port = freePort(SOCK_DGRAM), tcp = freePort(SOCK_STREAM);
    const TallyFile f = parseTally("listen tsl3 udp 127.0.0.1:" + std::to_string(port) +
                                       "\nlisten tsl5 tcp 127.0.0.1:" + std::to_string(tcp) +
                                       "\nfrom 192.0.2.1 2001:db8::1\ncam 1 tsl 1\n",
                                   "t");
    TallyState state(f.cameras);
    StderrCapture err;
    TallyReceiver receiver(state, f);
    // The from list names only other addresses, so loopback datagrams are counted as ignored and
    // never applied.
    QVERIFY(waitFor([&] {
        sendDatagram(port, tsl3(1, 0x01));
        return receiver.ignored() >= 3;
    }));
    const int fd = connectTo(tcp);
    QVERIFY(fd >= 0);
    char ch = 0;
    pollfd p{fd, POLLIN, 0};
    QVERIFY(::poll(&p, 1, kGuardMs) == 1);
    // A zero-byte recv after poll shows an orderly close: the TCP connection is dropped without
    // reading anything.
    QCOMPARE(::recv(fd, &ch, 1, 0), ssize_t(0));  // closed at once
    ::close(fd);
    // Generation 0 and used() 0 show that nothing from an unnamed sender reached the state.
    QCOMPARE(state.generation(), 0u);
    QCOMPARE(receiver.used(), std::size_t(0));
    // The test expects exactly two "not named by from" lines, from the UDP senders and the TCP
    // sender.
    QVERIFY(waitFor([&] { return err.lines(QStringLiteral("not named by from")).size() == 2; }));
}

void TestTally::receiverReadsTsl5Stream() {
    const int port = freePort(SOCK_STREAM);
    const TallyFile f =
        parseTally("listen tsl5 tcp 127.0.0.1:" + std::to_string(port) + "\ncam 1 tsl 254\ncam 2 tsl 2\n", "t");
    TallyState state(f.cameras);
    StderrCapture err;
    TallyReceiver receiver(state, f);
    const int fd = connectTo(port);
    QVERIFY(fd >= 0);
    // Index 254 is the DLE byte: stuffed, and cut between its two DLEs.
    const TallyBytes stream = stuffed(tsl5({{254, tsl5Control(1, 0, 0), "\xFE"}, {2, tsl5Control(0, 0, 2)}}));
    // The search starts at index 2 to skip the opening DLE STX, and finds the first of the stuffed
    // pair for index 254.
    std::size_t dle = 2;
    while (stream[dle] != 0xFE) ++dle;
    // Sends up to and including that first DLE, so the receiver holds half of a DLE pair.
    sendAll(fd, TallyBytes(stream.begin(), stream.begin() + long(dle) + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // After 50 ms the state must still be untouched, showing that a partial packet is not applied.
    QCOMPARE(state.generation(), 0u);
    sendAll(fd, TallyBytes(stream.begin() + long(dle) + 1, stream.end()));
    QVERIFY(waitFor([&] { return lightOf(state, 1).program && lightOf(state, 2).preview; }));
    ::close(fd);
    QVERIFY(waitFor([&] { return err.lines(QStringLiteral("connection from 127.0.0.1 lost")).size() == 1; }));
    // Losing the connection is logged, but the camera's last reported state is kept.
    QVERIFY(lightOf(state, 1).program);  // a sender that goes keeps what it said
    // Another sender later is heard as before.
    const int again = connectTo(port);
    // A new connection gets a fresh unstuffer and is read normally; index 254 with control 0 turns
    // camera 1 off.
    sendAll(again, stuffed(tsl5({{254, 0}})));
    QVERIFY(waitFor([&] { return !lightOf(state, 1).program; }));
    ::close(again);
}

void TestTally::receiverFollowsTheMixer() {
    FakeMixer mixer;  // bound, not listening: connections are refused
    const TallyFile f = parseTally(
        "connect mixer tcp 127.0.0.1:" + std::to_string(mixer.port) + "\ncam 1 input 1\ncam 2 input 3\n", "t");
    TallyState state(f.cameras);
    StderrCapture err;
    TallyReceiver receiver(state, f);  // the real 2 s between attempts
    // Refusals are logged once, and the message names the 2 s retry interval.
    QVERIFY(waitFor([&] { return err.lines(QStringLiteral("cannot connect")).size() == 1; }));
    QVERIFY(err.text().contains(QStringLiteral("trying again every 2 s")));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    mixer.listenNow();
    QVERIFY(mixer.accept());
    // The first thing the receiver sends on each connection is the subscription request.
    QCOMPARE(mixer.firstLine(), std::string("SUBSCRIBE TALLY\r\n"));
    QCOMPARE(err.lines(QStringLiteral("cannot connect")).size(), 1);  // refused again and again: said once
    // A line split across writes, then 10 MB without a line feed, then a line.
    sendText(mixer.conn, "SUBSCRIBE OK TALLY\r\nTALLY OK 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The earlier write ended in "TALLY OK 1", so the joined line is "TALLY OK 102": input 1
    // program and input 3 preview, which are cameras 1 and 2.
    sendText(mixer.conn, "02\r\n");
    QVERIFY(waitFor([&] { return lightOf(state, 1).program && lightOf(state, 2).preview; }));
    // The 10 MB flood runs on its own thread because send blocks once the socket buffers fill, and
    // this thread must keep waiting while the receiver drains them.
    std::thread flood([&] {
        const std::string big(1 << 20, '2');
        for (int i = 0; i < 10; ++i) sendText(mixer.conn, big);
        sendText(mixer.conn, "\r\nTALLY OK 201\r\n");
    });
    // The flood line is dropped, and "TALLY OK 201" then puts input 1 on preview and input 3 on
    // program.
    QVERIFY(waitFor([&] { return lightOf(state, 1).preview && lightOf(state, 2).program; }));
    flood.join();
    // The too-long line is reported once.
    QCOMPARE(err.lines(QStringLiteral("longer than")).size(), 1);
    // The mixer goes: one line, the tally stays, and it is reached again.
    ::close(mixer.conn);
    // Marked closed so FakeMixer's destructor does not close it again, and so accept can store the
    // next connection.
    mixer.conn = -1;
    QVERIFY(waitFor([&] { return err.lines(QStringLiteral("connection lost")).size() == 1; }));
    QVERIFY(lightOf(state, 2).program);
    // The receiver reconnects on its own and subscribes again before any tally is sent.
    QVERIFY(mixer.accept());
    QCOMPARE(mixer.firstLine(), std::string("SUBSCRIBE TALLY\r\n"));
    sendText(mixer.conn, "TALLY OK 000\n");
    QVERIFY(waitFor([&] { return !lightOf(state, 2).program; }));
}

void TestTally::receiverReportsSilence() {
    const int port = freePort(SOCK_DGRAM);
    const TallyFile f = parseTally("listen tsl3 udp 127.0.0.1:" + std::to_string(port) + "\ncam 1 tsl 1\n", "t");
    TallyState state(f.cameras);
    StderrCapture err;
    TallyTiming timing;
    // A 300 ms silence limit keeps the test short, and the warning quotes it as 0.3 s.
    timing.silenceMs = 300;
    TallyReceiver receiver(state, f, timing);
    QVERIFY(waitFor([&] {
        sendDatagram(port, tsl3(1, 0x01));
        return lightOf(state, 1).program;
    }));
    QVERIFY(waitFor([&] { return err.lines(QStringLiteral("no tally for 0.3 s")).size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // After a further 700 ms, more than two silence periods, there is still only one warning, and
    // the lamp keeps its last state.
    QCOMPARE(err.lines(QStringLiteral("no tally for")).size(), 1);  // said once
    QVERIFY(lightOf(state, 1).program);                             // and the lamp stays on air
    sendDatagram(port, tsl3(1, 0x00));
    QVERIFY(waitFor([&] { return !lightOf(state, 1).program; }));
    // The first datagram after the silence is logged as "tally again", once.
    QCOMPARE(err.lines(QStringLiteral("tally again")).size(), 1);
}

void TestTally::senderEncodings() {
    // What kdx-tally sends is what the hand-built messages above are.
    QVERIFY(tsl3Datagram({5, true, false}, "CAM 5") == tsl3(5, 0x31, "CAM 5"));
    // The encoders under test must give the same bytes as the test's hand-built helpers, which the
    // parsing tests above rely on.
    const TallyBytes packet = tsl5Packet({{1, true, false}, {0xFE, false, true}, {3, true, true}});
    QVERIFY(packet == tsl5({{1, 0xD5, ""}, {0xFE, 0xEA, ""}, {3, 0xFF, ""}}));
    // Stuffing matters because index 0xFE in the second message must be doubled in the stream.
    QVERIFY(tsl5Stuffed(packet) == stuffed(packet));
}

void TestTally::senderToolReachesTheReceiver() {
    // The sender tool's path comes from the environment, so the build must set KDX_TALLY_TOOL.
    const QString tool = qEnvironmentVariable("KDX_TALLY_TOOL");
    QVERIFY(!tool.isEmpty());
    const int udp = freePort(SOCK_DGRAM), tcp = freePort(SOCK_STREAM), mixerPort = freePort(SOCK_STREAM);
    const TallyFile f = parseTally("listen tsl3 udp 127.0.0.1:" + std::to_string(udp) +
                                       "\nlisten tsl5 tcp 127.0.0.1:" + std::to_string(tcp) +
                                       "\nconnect mixer tcp 127.0.0.1:" + std::to_string(mixerPort) +
                                       "\ncam 1 tsl 1\ncam 2 tsl 300\ncam 3 input 2\n",
                                   "t");
    TallyState state(f.cameras);
    TallyTiming timing;
    // A 100 ms retry lets the receiver reach the tool's mixer mode soon after it starts listening.
    timing.retryMs = 100;
    StderrCapture err;
    TallyReceiver receiver(state, f, timing);
    // Counts as success only when the tool finishes within the guard time with exit code 0.
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(tool, args);
        return p.waitForFinished(kGuardMs) && p.exitCode() == 0;
    };
    const QString at = QStringLiteral("127.0.0.1:%1");
    // The tool is run again until the receiver hears it, as with sendDatagram, because the
    // listeners open late.
    QVERIFY(waitFor([&] {
        run({"tsl3", at.arg(udp), "1=program"});
        return lightOf(state, 1).program;
    }));
    QVERIFY(waitFor([&] {
        run({"tsl5-tcp", at.arg(tcp), "300=preview"});
        return lightOf(state, 2).preview;
    }));
    // "onair" is not a state the tool accepts, so it must fail with a nonzero exit.
    QVERIFY(!run({"tsl3", at.arg(udp), "1=onair"}));
    QProcess mixer;
    mixer.start(tool, {"mixer", at.arg(mixerPort)});
    QVERIFY(mixer.waitForStarted(kGuardMs));
    // In mixer mode the tool takes input digits on standard input; "0100" puts input 2, camera 3,
    // on program.
    mixer.write("0100\n");
    QVERIFY(mixer.waitForBytesWritten(kGuardMs));
    QVERIFY(waitFor([&] { return lightOf(state, 3).program; }));
    // Closing the tool's input ends it, and it must then exit within the guard time.
    mixer.closeWriteChannel();
    QVERIFY(mixer.waitForFinished(kGuardMs));
}

// Runs the cases without a GUI application, since nothing here needs a display.
QTEST_GUILESS_MAIN(TestTally)
#include "test_tally.moc"
