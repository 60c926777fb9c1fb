// The VISCA-over-IP framing, byte for byte, and the reading of camera replies
// and of datagrams that do not hold what their header says.
#include <QtTest>

#include "link/commandkey.h"
#include "link/viscaip.h"

using namespace kdx;
using Bytes = std::vector<std::uint8_t>;
// Registers the byte vector and its list with Qt's type system so that they can serve as data
// columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(QList<Bytes>)

class ViscaIpTest : public QObject {
    Q_OBJECT

private slots:
    void framesCommandsAndReset();
    void parseReadsBackAndRefusesDamage_data();
    void parseReadsBackAndRefusesDamage();
    void classifiesReplies_data();
    void classifiesReplies();
    void splitsWhatEachFramingBrings_data();
    void splitsWhatEachFramingBrings();
    void commandKeysTellSettingsApart();
};

// The header is the type in two bytes, the payload length in two bytes and the sequence number in
// four, all high byte first, then the payload: here type 0x0100, length 0x0009, sequence 01 02 03
// 04.
void ViscaIpTest::framesCommandsAndReset() {
    const Bytes zoom = {0x81, 0x01, 0x04, 0x47, 0x01, 0x02, 0x03, 0x04, 0xFF};
    QCOMPARE(
        viscaip::frame(viscaip::kCommand, 0x01020304u, zoom.data(), zoom.size()),
        (Bytes{0x01, 0x00, 0x00, 0x09, 0x01, 0x02, 0x03, 0x04, 0x81, 0x01, 0x04, 0x47, 0x01, 0x02, 0x03, 0x04, 0xFF}));
    // A reset is type 0x0200 with a one-byte payload of 0x01, so its length field reads 00 01.
    QCOMPARE(viscaip::reset(0), (Bytes{0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // The sequence number is 32 bits wide and wraps, never spills into the payload.
    const Bytes last = viscaip::reset(0xFFFFFFFFu);
    // Bytes 4 to 7 are the sequence, so only the single payload byte may follow it.
    QCOMPARE(Bytes(last.begin() + 4, last.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

// The length field must equal the payload's size exactly: three payload bytes fail with 4 and with
// 2, and an empty payload fails even when its length of 0 agrees.
void ViscaIpTest::parseReadsBackAndRefusesDamage_data() {
    QTest::addColumn<Bytes>("datagram");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ack") << Bytes{0x01, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x90, 0x41, 0xFF} << true;
    QTest::newRow("reset answer") << Bytes{0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01} << true;
    QTest::newRow("header only") << Bytes{0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07} << false;
    QTest::newRow("short header") << Bytes{0x01, 0x11, 0x00} << false;
    QTest::newRow("length too long") << Bytes{0x01, 0x11, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x90, 0x41, 0xFF}
                                     << false;
    QTest::newRow("length too short") << Bytes{0x01, 0x11, 0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x90, 0x41, 0xFF}
                                      << false;
    // frame builds a 17-byte payload without complaint; only parse refuses it.
    Bytes big = viscaip::frame(viscaip::kReply, 1, Bytes(17, 0x90).data(), 17);
    QTest::newRow("payload longer than any packet") << big << false;
}

void ViscaIpTest::parseReadsBackAndRefusesDamage() {
    QFETCH(Bytes, datagram);
    QFETCH(bool, valid);
    const auto f = viscaip::parse(datagram.data(), datagram.size());
    QCOMPARE(f.has_value(), valid);
    if (!valid) return;
    // The type is the first two bytes read high byte first: 0x01, 0x11 gives 0x0111.
    QCOMPARE(int(f->type), datagram[0] << 8 | datagram[1]);
    // Every row's upper sequence bytes are zero, so the low byte alone is the whole sequence.
    QCOMPARE(f->sequence, std::uint32_t(datagram[7]));
    QCOMPARE(f->payload, Bytes(datagram.begin() + 8, datagram.end()));
    // Framing the parsed parts again must rebuild the datagram byte for byte.
    QCOMPARE(viscaip::frame(f->type, f->sequence, f->payload.data(), f->payload.size()), datagram);
}

// In a reply the second byte's high nibble gives the kind (4 ack, 5 completion, 6 error) and its
// low nibble the socket: 0x52 is a completion on socket 2. An error's code is the third byte.
void ViscaIpTest::classifiesReplies_data() {
    QTest::addColumn<Bytes>("packet");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("socket");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("name");
    const int ack = int(viscaip::ReplyKind::Ack), done = int(viscaip::ReplyKind::Completion);
    const int err = int(viscaip::ReplyKind::Error), other = int(viscaip::ReplyKind::Other);
    QTest::newRow("ack") << Bytes{0x90, 0x41, 0xFF} << ack << 1 << 0 << "";
    QTest::newRow("completion") << Bytes{0x90, 0x52, 0xFF} << done << 2 << 0 << "";
    QTest::newRow("inquiry completion") << Bytes{0x90, 0x50, 0x02, 0xFF} << done << 0 << 0 << "";
    QTest::newRow("syntax") << Bytes{0x90, 0x60, 0x02, 0xFF} << err << 0 << 2 << "syntax error";
    QTest::newRow("buffer full") << Bytes{0x90, 0x60, 0x03, 0xFF} << err << 0 << 3 << "command buffer full";
    QTest::newRow("not executable") << Bytes{0x90, 0x61, 0x41, 0xFF} << err << 1 << 0x41 << "not executable";
    // A code without a name still counts as an error and keeps its value, 0x77.
    QTest::newRow("unknown code") << Bytes{0x90, 0x61, 0x77, 0xFF} << err << 1 << 0x77 << "unknown error";
    QTest::newRow("a command, not a reply") << Bytes{0x81, 0x01, 0x04, 0x00, 0x02, 0xFF} << other << 0 << 0 << "";
    QTest::newRow("no terminator") << Bytes{0x90, 0x41, 0x00} << other << 0 << 0 << "";
    // Two bytes are too few for a reply even though the second is the terminator.
    QTest::newRow("too short") << Bytes{0x90, 0xFF} << other << 0 << 0 << "";
}

void ViscaIpTest::classifiesReplies() {
    QFETCH(Bytes, packet);
    QFETCH(int, kind);
    QFETCH(int, socket);
    QFETCH(int, error);
    QFETCH(QString, name);
    const viscaip::Reply r = viscaip::classify(packet.data(), packet.size());
    QCOMPARE(int(r.kind), kind);
    // Socket and error are not checked for Other.
    if (r.kind == viscaip::ReplyKind::Other) return;
    QCOMPARE(r.socket, socket);
    QCOMPARE(r.error, error);
    if (r.kind == viscaip::ReplyKind::Error) QCOMPARE(QString(viscaip::errorName(r.error)), name);
}

// Each expected packet reads as the type in four hex digits, the sequence in decimal, then the
// payload; raw datagram and stream packets come out as type 0x0111 with sequence 0.
void ViscaIpTest::splitsWhatEachFramingBrings_data() {
    QTest::addColumn<int>("framing");
    QTest::addColumn<QList<Bytes>>("reads");
    QTest::addColumn<QStringList>("packets");
    const int ip = int(viscaip::Framing::ViscaIp), datagram = int(viscaip::Framing::Datagram),
              stream = int(viscaip::Framing::Stream);
    QTest::newRow("visca-ip frame") << ip
                                    << QList<Bytes>{{0x01, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00, 0x07, 0x90, 0x41, 0xFF}}
                                    << QStringList{"0111 7: 90 41 FF"};
    QTest::newRow("visca-ip damaged") << ip
                                      << QList<Bytes>{{0x01, 0x11, 0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x90, 0x41,
                                                       0xFF}}
                                      << QStringList{};
    // One datagram splits at every 0xFF.
    QTest::newRow("datagram of two") << datagram << QList<Bytes>{{0x90, 0x41, 0xFF, 0x90, 0x51, 0xFF}}
                                     << QStringList{"0111 0: 90 41 FF", "0111 0: 90 51 FF"};
    // A datagram is whole: its cut tail never joins the next one.
    QTest::newRow("datagram cut") << datagram << QList<Bytes>{{0x90, 0x41}, {0xFF}} << QStringList{"0111 0: FF"};
    // In a stream the tail of one read waits in pending and is completed by the next read.
    QTest::newRow("stream cut") << stream << QList<Bytes>{{0x90, 0x41}, {0xFF, 0x90}, {0x51, 0xFF}}
                                << QStringList{"0111 0: 90 41 FF", "0111 0: 90 51 FF"};
    Bytes noise(100, 0x90);
    noise.push_back(0xFF);
    // A run longer than a reader keeps is dropped as noise; counting starts again.
    QTest::newRow("stream noise")
        << stream << QList<Bytes>{noise, {0x90, 0x41, 0xFF}}
        << QStringList{"0111 0:" + QStringLiteral(" 90").repeated(100 - int(viscaip::kLongestPacket)) + " FF",
                       "0111 0: 90 41 FF"};
}

// pending lives across all of a row's reads and is shared by them, which is what lets a stream
// packet span reads.
void ViscaIpTest::splitsWhatEachFramingBrings() {
    QFETCH(int, framing);
    QFETCH(QList<Bytes>, reads);
    QStringList got;
    Bytes pending;
    for (const Bytes& r : reads)
        for (const viscaip::Frame& f : viscaip::split(viscaip::Framing(framing), r.data(), r.size(), pending)) {
            QString text = QStringLiteral("%1 %2:").arg(f.type, 4, 16, QLatin1Char('0')).arg(f.sequence);
            for (std::uint8_t b : f.payload) text += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
            got << text;
        }
    QTEST(got, "packets");
    // Whatever the reads were, the leftover tail must stay below the longest packet, so pending
    // cannot grow without bound.
    QVERIFY(pending.size() < viscaip::kLongestPacket);
}

// What a waiting packet may be replaced by: the same command with another
// value; never another command, whatever its first bytes.
void ViscaIpTest::commandKeysTellSettingsApart() {
    // A key is built from the whole packet; the first byte (0x81, 0x82 or 0x83) and the value
    // bytes do not change which command it names.
    const auto key = [](const Bytes& b) { return commandKey(b.data(), b.size()); };
    const Bytes redGain{0x81, 0x01, 0x04, 0x43, 0x00, 0x00, 0x08, 0x02, 0xFF};
    const Bytes redGain2{0x83, 0x01, 0x04, 0x43, 0x00, 0x00, 0x09, 0x0F, 0xFF};
    const Bytes blueGain{0x81, 0x01, 0x04, 0x44, 0x00, 0x00, 0x08, 0x02, 0xFF};
    const Bytes wbManual{0x81, 0x01, 0x04, 0x35, 0x05, 0xFF}, wbAuto{0x81, 0x01, 0x04, 0x35, 0x00, 0xFF};
    const Bytes panLeft{0x81, 0x01, 0x06, 0x01, 0x0C, 0x0C, 0x01, 0x03, 0xFF};
    const Bytes stop{0x81, 0x01, 0x06, 0x01, 0x0C, 0x0C, 0x03, 0x03, 0xFF};
    const Bytes menuUp{0x81, 0x01, 0x06, 0x06, 0x11, 0xFF};
    const Bytes redLamp{0x81, 0x01, 0x7E, 0x01, 0x0A, 0x00, 0x02, 0xFF};
    const Bytes redLampOff{0x81, 0x01, 0x7E, 0x01, 0x0A, 0x00, 0x03, 0xFF};
    const Bytes greenLamp{0x81, 0x01, 0x7E, 0x01, 0x0A, 0x01, 0x02, 0xFF};
    const Bytes unknownA{0x81, 0x01, 0x7E, 0x04, 0x3F, 0x00, 0x02, 0xFF};
    const Bytes unknownB{0x81, 0x01, 0x7E, 0x04, 0x3F, 0x01, 0x02, 0xFF};
    // Red gain with another address and value is the same command; blue gain differs only in its
    // fourth byte and is not.
    QVERIFY(key(redGain).sameCommand(key(redGain2)));
    QVERIFY(!key(redGain).sameCommand(key(blueGain)));
    // Auto and manual white balance share the command; the test expects fixed set for white
    // balance and clear for red gain.
    QVERIFY(key(wbManual).sameCommand(key(wbAuto)) && key(wbManual).fixed && !key(redGain).fixed);
    // Pan left and stop differ only in the direction bytes and count as one command.
    QVERIFY(key(panLeft).sameCommand(key(stop)));
    // Digital zoom: the switch and the drive share their bytes but for the
    // value's high nibble; a waiting "on" must not give way to a drive.
    const Bytes dzoomOn{0x81, 0x01, 0x04, 0x06, 0x02, 0xFF}, dzoomTele{0x81, 0x01, 0x04, 0x06, 0x20, 0xFF};
    const Bytes dzoomTele2{0x82, 0x01, 0x04, 0x06, 0x20, 0xFF};
    QVERIFY(!key(dzoomOn).sameCommand(key(dzoomTele)) && key(dzoomTele).sameCommand(key(dzoomTele2)));
    // A menu step is not the same command even as itself, so a waiting one is never replaced.
    QVERIFY(!key(menuUp).sameCommand(key(menuUp)));
    // The two tally lamps differ before their value: two commands.
    QVERIFY(key(redLamp).sameCommand(key(redLampOff)) && !key(redLamp).sameCommand(key(greenLamp)));
    // An unknown command never merges with a different one.
    QVERIFY(!key(unknownA).known && !key(unknownA).sameCommand(key(unknownB)));
    // An unknown command still matches identical bytes.
    QVERIFY(key(unknownA).sameCommand(key(unknownA)));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(ViscaIpTest)
#include "test_viscaip.moc"
