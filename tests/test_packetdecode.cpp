// The packet decoder: every packet of the panel reads back as its own
// operation and value, damage is flagged, and the packets after damage are
// not lost. The start-up push of the real window decodes cleanly.
#include <QtTest>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "visca/packetdecode.h"

using namespace kdx;
using kdx::test::Bytes;
using kdx::test::hex;

namespace {

// Feeds the stream to a single PacketDecoder in slices of `piece` bytes, so a packet can straddle
// two feed calls; for example, 9 bytes in pieces of 4 go in as 4, 4 and 1. The damagedStreams rows
// expect the same list as decodeStream, so the decoder must carry a partial packet from one call
// to the next.
std::vector<DecodedPacket> decodeInPieces(const Bytes& bytes, std::size_t piece) {
    PacketDecoder decoder;
    std::vector<DecodedPacket> out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        // The last slice is shorter: at 8 of 9 bytes with a piece of 4, n is 1, not 4, so the read
        // never runs past the end.
        const std::size_t n = std::min(piece, bytes.size() - at);
        for (DecodedPacket& p : decoder.feed(bytes.data() + at, n)) out.push_back(std::move(p));
    }
    // finish is the only point where the decoder learns that the stream has ended, so a tail with
    // no terminator can only be returned from here. The "82 01 04" of the cut-stream row is such a
    // tail.
    for (DecodedPacket& p : decoder.finish()) out.push_back(std::move(p));
    return out;
}

// Turns each packet into its describe() text, so a whole decoded stream compares with one
// QStringList row and QtTest prints both lists when they differ.
QStringList described(const std::vector<DecodedPacket>& packets) {
    QStringList out;
    for (const DecodedPacket& p : packets) out << QString::fromStdString(p.describe());
    return out;
}

}  // namespace

// Two checks walk every template of the packet set against the decoder and the encoder. The
// data-driven rows pin the exact text for single packets and for damaged streams. The last test
// decodes what a real MainWindow sends when it starts.
class PacketDecodeTest : public QObject {
    Q_OBJECT

private slots:
    // Each template, addressed to a camera and with its start values, is
    // recognised as itself: the layout table follows the packet set's order.
    void everyTemplateDecodesAsItself() {
        const PacketSet set;
        const auto all = set.all();
        for (std::size_t i = 0; i < all.size(); ++i) {
            Packet p = *all[i];
            // Sets the address byte to camera 3. The rows below read 0x81 as cam 1 and 0x83 as cam
            // 3.
            p[0] = 0x83;
            const DecodedPacket d = decodePacket(p.data(), p.length);
            QVERIFY2(d.ok(), d.describe().c_str());
            // The index must equal the template's position in set.all(), so the decoder's layout
            // table has to keep the packet set's order.
            QCOMPARE(d.templateIndex, static_cast<int>(i));
            QCOMPARE(d.camera, 3);
            QVERIFY(!d.operation.empty());
        }
    }

    // Both the operations and the decoder go by each template's value layout:
    // every template, given values through the encoder, reads back as itself
    // with those values, and its value stays clear of the address, the
    // command bytes and the terminator.
    void everyLayoutReadsBackWhatWasWritten() {
        const PacketSet set;
        const auto all = set.all();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Packet& t = *all[i];
            const ValueLayout& l = t.layout;
            // Bytes 0 to 3 hold the address and the command bytes. The strict < keeps index
            // length-1, the terminator, out of the value.
            if (l.kind != ValueKind::None) {
                QVERIFY2(l.at >= 4, t.name);
                QVERIFY2(l.at + l.width() < t.length, t.name);
            }
            // What to write and the words it must read back as.
            std::vector<std::pair<std::function<void(Packet&)>, std::string>> cases;
            // Pairs a putValue write with the exact words describe must give for it.
            const auto value = [&](int v, std::string words) {
                cases.push_back({[v](Packet& p) { putValue(p, v); }, std::move(words)});
            };
            const auto speeds = [&](int pan, int tilt, std::string words) {
                cases.push_back({[pan, tilt](Packet& p) { putSpeeds(p, pan, tilt); }, std::move(words)});
            };
            switch (l.kind) {
            // A template with no value still gets a putValue call, and it must decode with an
            // empty value afterwards.
            case ValueKind::None: value(5, ""); break;  // nothing to write
            case ValueKind::TwoNibbles:
                // Covers both ends plus 0x5A, whose unequal nibbles would read back as 165 rather
                // than 90 if their order were swapped.
                for (int v : {0, 0x5A, 0xFF}) value(v, std::to_string(v));
                break;
            case ValueKind::FourNibbles:
                // 0x1234 reads back as 4660; its four different nibbles catch any misordering.
                for (int v : {0, 0x1234, 0xFFFF}) value(v, std::to_string(v));
                break;
            case ValueKind::Byte:
                for (int v : {0, 14}) value(v, std::to_string(v));
                break;
            // A nibble pair is reported in hex, not decimal; 0xEB has unequal nibbles, so a swap
            // would show.
            case ValueKind::NibblePair:
                value(0x00, "0x00");
                value(0xEB, "0xEB");
                break;
            case ValueKind::Choice:
                QVERIFY2(l.choiceCount > 0, t.name);
                // Every choice the layout lists is written in turn and must read back as its own
                // word.
                for (std::size_t c = 0; c < l.choiceCount; ++c)
                    cases.push_back({[c](Packet& p) { putChoice(p, c); }, l.choices[c].word});
                break;
            // The expected words give the limits: pan speeds run from 1 to 24 and tilt speeds from
            // 1 to 20. A pan drive reports the pan speed first and the tilt speed in brackets.
            case ValueKind::PanDrive:
                speeds(kPanSpeedLow, kTiltSpeedHigh, "speed 1 (tilt 20)");
                speeds(kPanSpeedHigh, kTiltSpeedLow, "speed 24 (tilt 1)");
                break;
            // A tilt drive reverses the order: the tilt speed comes first and the pan speed goes
            // in brackets.
            case ValueKind::TiltDrive:
                speeds(kPanSpeedLow, kTiltSpeedHigh, "speed 20 (pan 1)");
                speeds(kPanSpeedHigh, kTiltSpeedLow, "speed 1 (pan 24)");
                break;
            }
            for (const auto& [write, words] : cases) {
                // Each case starts from a fresh copy of the template, so a value from one case
                // cannot leak into the next.
                Packet p = t;
                write(p);
                const DecodedPacket d = decodePacket(p.data(), p.length);
                QVERIFY2(d.ok(), d.describe().c_str());
                QVERIFY2(d.templateIndex == static_cast<int>(i), d.describe().c_str());
                QCOMPARE(d.operation, std::string(t.name));
                QCOMPARE(d.value, words);
            }
        }
    }

    void packetInWords_data() {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("words");
        QTest::addColumn<unsigned>("flags");

        // No flag set means the packet decoded cleanly.
        const unsigned ok = 0;
        // 83 gives cam 3, and the value nibbles 08 03 form 0x83, which is 131.
        QTest::newRow("two nibbles") << "83 01 04 43 00 00 08 03 FF"
                                     << "cam 3  red gain 131" << ok;
        // Only the last two nibbles before FF carry the value here: 02 00 gives 0x20, which is 32.
        QTest::newRow("pedestal, 11 bytes") << "81 01 04 1E 00 00 00 00 02 00 FF"
                                            << "cam 1  pedestal 32" << ok;
        // 08 04 0D 00 gives 0x84D0, which is 34000.
        QTest::newRow("four nibbles") << "81 01 04 48 08 04 0D 00 FF"
                                      << "cam 1  focus position 34000" << ok;
        QTest::newRow("zoom at top") << "82 01 04 47 0F 0F 0F 0F FF"
                                     << "cam 2  zoom position 65535" << ok;
        QTest::newRow("whole byte") << "86 01 04 49 00 00 00 09 FF"
                                    << "cam 6  saturation 9" << ok;
        // 01 04 gives 0x14, which is 20.
        QTest::newRow("format") << "87 01 04 24 72 01 04 FF"
                                << "cam 7  output format 20" << ok;
        // 03 is the pan speed, 0C (12) the tilt speed, and 01 03 selects left.
        QTest::newRow("pan left") << "82 01 06 01 03 0C 01 03 FF"
                                  << "cam 2  pan left speed 3 (tilt 12)" << ok;
        QTest::newRow("tilt up, fastest") << "85 01 06 01 18 14 03 01 FF"
                                          << "cam 5  tilt up speed 20 (pan 24)" << ok;
        QTest::newRow("stop") << "81 01 06 01 0C 0C 03 03 FF"
                              << "cam 1  pan-tilt stop" << ok;
        QTest::newRow("menu key") << "84 01 06 06 12 FF"
                                  << "cam 4  menu down" << ok;
        QTest::newRow("backlight") << "81 01 04 33 03 FF"
                                   << "cam 1  backlight off" << ok;
        // The nibble pair is sent twice (0A 0A 0A 0A reads 0xAA); the "halves differ" row below
        // shows that only matching copies are accepted.
        QTest::newRow("digital zoom") << "81 01 04 46 0A 0A 0A 0A FF"
                                      << "cam 1  digital zoom position 0xAA" << ok;
        QTest::newRow("red tally lamp") << "83 01 7E 01 0A 00 02 FF"
                                        << "cam 3  red tally lamp on" << ok;
        QTest::newRow("green tally lamp") << "82 01 7E 01 0A 01 03 FF"
                                          << "cam 2  green tally lamp off" << ok;

        // With any flag set, describe adds the raw bytes and "! reason" after the words. A known
        // template with a bad value keeps its name but loses the value.
        QTest::newRow("nibble above 0x0F")
            << "81 01 04 43 00 00 1F 03 FF"
            << "cam 1  red gain  81 01 04 43 00 00 1F 03 FF  ! nibble above 0x0F" << unsigned(FlagNibbleRange);
        QTest::newRow("pan speed above 0x18")
            << "81 01 06 01 19 0C 02 03 FF"
            << "cam 1  pan right speed 25 (tilt 12)  81 01 06 01 19 0C 02 03 FF  ! speed out of range"
            << unsigned(FlagSpeedRange);
        QTest::newRow("tilt speed above 0x14")
            << "81 01 06 01 0C 15 03 02 FF"
            << "cam 1  tilt down speed 21 (pan 12)  81 01 06 01 0C 15 03 02 FF  ! speed out of range"
            << unsigned(FlagSpeedRange);
        // Zero counts as out of range, like the too-high speeds: valid speeds start at 1.
        QTest::newRow("speed zero")
            << "81 01 06 01 00 0C 01 03 FF"
            << "cam 1  pan left speed 0 (tilt 12)  81 01 06 01 00 0C 01 03 FF  ! speed out of range"
            << unsigned(FlagSpeedRange);
        QTest::newRow("unknown command") << "81 01 04 99 FF"
                                         << "cam 1  ?  81 01 04 99 FF  ! unknown command"
                                         << unsigned(FlagUnknownCommand);
        // Length is part of matching a template: the red gain bytes one byte short match nothing.
        QTest::newRow("a byte short") << "81 01 04 43 00 08 03 FF"
                                      << "cam 1  ?  81 01 04 43 00 08 03 FF  ! unknown command"
                                      << unsigned(FlagUnknownCommand);
        // The command is known, but 05 is not one of its choices, so the value is shown in hex and
        // the packet is flagged.
        QTest::newRow("backlight byte never sent")
            << "81 01 04 33 05 FF"
            << "cam 1  backlight 0x05  81 01 04 33 05 FF  ! unknown command" << unsigned(FlagUnknownCommand);
        QTest::newRow("digital zoom halves differ")
            << "81 01 04 46 0A 0A 0B 0A FF"
            << "cam 1  digital zoom position 0xAA  81 01 04 46 0A 0A 0B 0A FF  ! unknown command"
            << unsigned(FlagUnknownCommand);
        // A broadcast or 0x80 address still decodes the command but gives "cam ?".
        QTest::newRow("broadcast address")
            << "88 01 04 35 05 FF"
            << "cam ?  white balance manual  88 01 04 35 05 FF  ! wrong address" << unsigned(FlagWrongAddress);
        QTest::newRow("address 0x80") << "80 01 04 38 02 FF"
                                      << "cam ?  auto focus  80 01 04 38 02 FF  ! wrong address"
                                      << unsigned(FlagWrongAddress);
        QTest::newRow("no terminator") << "81 01 04 38 02"
                                       << "cam 1  ?  81 01 04 38 02  ! no terminator" << unsigned(FlagNoTerminator);
    }

    void packetInWords() {
        QFETCH(QString, bytes);
        QFETCH(QString, words);
        QFETCH(unsigned, flags);
        const Bytes b = hex(bytes.toLatin1().constData());
        const DecodedPacket d = decodePacket(b.data(), b.size());
        QCOMPARE(QString::fromStdString(d.describe()), words);
        // The flags are a bitmask; each row here expects exactly one bit.
        QCOMPARE(d.flags, flags);
    }

    // Damage is flagged and the packets after it still come through, whether
    // the stream arrives at once or a byte at a time.
    void damagedStreams_data() {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QStringList>("packets");

        // The second 81 starts a new packet, and the seven bytes before it are reported as one
        // packet with no terminator.
        QTest::newRow("terminator lost between two packets")
            << "81 01 04 4B 00 00 00 81 01 04 35 05 FF"
            << QStringList{"cam 1  ?  81 01 04 4B 00 00 00  ! no terminator", "cam 1  white balance manual"};
        QTest::newRow("noise before a packet")
            << "00 13 37 82 01 04 38 02 FF"
            << QStringList{"cam ?  ?  00 13 37  ! no terminator, wrong address", "cam 2  auto focus"};
        // A lone FF is a packet of its own, one byte long.
        QTest::newRow("stray terminator")
            << "FF 83 01 04 38 03 FF"
            << QStringList{"cam ?  ?  FF  ! wrong address, unknown command", "cam 3  manual focus"};
        QTest::newRow("wrong address then a good packet")
            << "88 01 04 35 05 FF 81 01 04 35 00 FF"
            << QStringList{"cam ?  white balance manual  88 01 04 35 05 FF  ! wrong address",
                           "cam 1  white balance auto"};
        QTest::newRow("unknown command then a good packet")
            << "81 01 04 99 FF 82 01 04 35 00 FF"
            << QStringList{"cam 1  ?  81 01 04 99 FF  ! unknown command", "cam 2  white balance auto"};
        QTest::newRow("a camera's reply on the bus")
            << "90 41 FF 84 01 04 66 02 FF"
            << QStringList{"cam ?  ?  90 41 FF  ! wrong address, unknown command", "cam 4  vertical flip on"};
        // After 81 followed by eleven 01 bytes (twelve bytes with no terminator) the decoder cuts
        // the packet. The two 01 bytes left before FF then form their own packet.
        QTest::newRow("run longer than any packet")
            << "81 01 01 01 01 01 01 01 01 01 01 01 01 01 FF 83 01 04 38 02 FF"
            << QStringList{"cam 1  ?  81 01 01 01 01 01 01 01 01 01 01 01  ! no terminator",
                           "cam ?  ?  01 01 FF  ! wrong address, unknown command", "cam 3  auto focus"};
        QTest::newRow("bad nibble then a good packet")
            << "81 01 04 4C 00 00 10 00 FF 81 01 04 4C 00 00 00 04 FF"
            << QStringList{"cam 1  gain  81 01 04 4C 00 00 10 00 FF  ! nibble above 0x0F", "cam 1  gain 4"};
        // A negative two-nibble value puts 0xFF inside the packet.
        QTest::newRow("negative value tears a packet")
            << "81 01 04 4E 00 00 00 FF FF 81 01 04 4E 00 00 00 01 FF"
            << QStringList{"cam 1  ?  81 01 04 4E 00 00 00 FF  ! unknown command",
                           "cam ?  ?  FF  ! wrong address, unknown command", "cam 1  AE offset 1"};
        QTest::newRow("stream cut inside a packet")
            << "81 01 04 38 02 FF 82 01 04" << QStringList{"cam 1  auto focus", "cam 2  ?  82 01 04  ! no terminator"};
    }

    void damagedStreams() {
        QFETCH(QString, stream);
        QFETCH(QStringList, packets);
        const Bytes bytes = hex(stream.toLatin1().constData());
        // Whole, byte by byte, and in 4-byte slices: all three must give the same list, so no
        // packet may depend on where a feed call ends.
        QCOMPARE(described(decodeStream(bytes)), packets);
        QCOMPARE(described(decodeInPieces(bytes, 1)), packets);
        QCOMPARE(described(decodeInPieces(bytes, 4)), packets);
    }

    // The real window's start-up push of seven differently set cameras reads
    // back whole: every packet known, in range, each camera's burst in turn.
    void startupPushOfSevenCameras() {
        // camA to camG are globals shared with MainWindow; resetting them first keeps state from
        // earlier tests out of this push.
        test::resetPanelGlobals();
        Camera* const records[7] = {camA, camB, camC, camD, camE, camF, camG};
        struct Setting {
            int model, outputformat, wbmode;
            bool autoexposure, autofocus, vflip, hflip, autoicr, infrared, backlight;
        };
        // Each camera differs from the others in model, format, white balance and the switches, so
        // the bursts are not copies of one another.
        const Setting settings[7] = {
            {0, 20, 1, false, false, false, false, false, false, false},
            {1, 2, 2, true, false, true, false, false, true, true},
            {2, 17, 3, false, true, true, true, true, true, false},
            {3, 0, 4, true, true, false, true, false, false, false},
            {4, 30, 6, false, false, false, false, true, false, true},
            {5, 21, 7, true, false, true, true, false, true, false},
            {4, 3, 1, false, true, false, false, false, false, false},
        };
        for (int n = 0; n < 7; ++n) {
            Camera& c = *records[n];
            const Setting& s = settings[n];
            c.model = s.model;
            c.outputformat = s.outputformat;
            c.wbmode = s.wbmode;
            c.exposuremode = s.autoexposure;
            c.autofocus = s.autofocus;
            c.vflip = s.vflip;
            c.hflip = s.hflip;
            c.autoicr = s.autoicr;
            c.infrared = s.infrared;
            c.backlight = s.backlight;
            // The largest values are sent: red gain 255, zoom 65535 on model 4, and focus 0 on
            // model 1.
            c.redgain = 255;
            c.zoompos = s.model == 4 ? 65535 : 16384;
            c.focuspos = s.model == 1 ? 0 : 34000;
        }

        test::PtyLine line;
        PortChoice port;
        // The window opens the slave side of the pty; take returns the bytes it wrote there while
        // it was being constructed.
        port.path = line.slavePath();
        MainWindow window(port);
        const Bytes stream = line.take();
        const std::vector<DecodedPacket> packets = decodeStream(stream);

        // Each camera's start-up burst holds at least 15 packets.
        QVERIFY(packets.size() >= 7 * 15);
        // One terminator per packet: none was split or merged, and no value carried an FF.
        QCOMPARE(static_cast<long>(packets.size()), static_cast<long>(std::count(stream.begin(), stream.end(), 0xFF)));
        int camera = 1;
        std::set<int> seen;
        for (const DecodedPacket& p : packets) {
            QVERIFY2(p.ok(), p.describe().c_str());
            // The camera number never goes down, so each camera's packets arrive together in slot
            // order; the set then confirms that all seven appear.
            QVERIFY2(p.camera >= camera, p.describe().c_str());  // one burst per camera, in slot order
            camera = p.camera;
            seen.insert(p.camera);
        }
        QCOMPARE(seen.size(), std::size_t(7));
    }
};

// QTEST_MAIN is used because a MainWindow is built, which needs an application object with a GUI.
QTEST_MAIN(PacketDecodeTest)
#include "test_packetdecode.moc"
