// The cameras file: the lines it understands, one report per line it cannot
// read (that id stays on the line), and files that must not be read at all.
#include <QtTest>

#include <sys/stat.h>
#include <QTemporaryDir>
#include <fstream>

#include "link/camerasfile.h"

using namespace kdx;

namespace {

// Builds one comparable line per entry as "id transport host port", adding " seq=0" only when
// seqZero is set; %5 carries its own leading space, so an entry without it ends at the port. For
// example, camera 6 of readsEveryTransport gives "6 visca-ip ::1 6000 seq=0".
QString describe(const CameraEntry& e) {
    return QStringLiteral("%1 %2 %3 %4%5")
        .arg(e.id)
        .arg(QString::fromLatin1(transportName(e.transport)))
        .arg(QString::fromStdString(e.host))
        .arg(e.port)
        .arg(e.seqZero ? QStringLiteral(" seq=0") : QString());
}

// Keeps the cameras in the order the parser stored them, so a whole result is checked with one
// QCOMPARE and a failure prints the entry that differs.
QStringList describe(const CamerasFile& f) {
    QStringList out;
    for (const CameraEntry& e : f.cameras) out << describe(e);
    return out;
}

// Turns the reports into a QStringList so a QCOMPARE against an empty list prints any unexpected
// report text when it fails.
QStringList errors(const CamerasFile& f) {
    QStringList out;
    for (const std::string& e : f.errors) out << QString::fromStdString(e);
    return out;
}

// Opens in binary mode so line endings are written byte for byte; the stream closes when the
// function returns, so the file is complete before readCamerasFile opens it.
void writeFile(const QString& path, const std::string& text) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << text;
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name.
class CamerasFileTest : public QObject {
    Q_OBJECT

private slots:
    void readsEveryTransport();
    void refusesBadLines_data();
    void refusesBadLines();
    void anIdNamedTwiceStaysOnTheLine();
    void refusesFilesItMustNotRead();
    void packagedExampleReadsBothWays();
};

// Mixes spaces, tabs, a CRLF ending, blank lines, trailing and indented comments, bracketed IPv6,
// a zone suffix and a last line with no line feed; all of it must parse with no report.
void CamerasFileTest::readsEveryTransport() {
    const std::string text =
        "# id  transport   where\n"
        "1     line\n"
        "\n"
        "3     visca-ip    192.168.10.53          # UDP, port 52381 unless given\n"
        "4\tudp\t192.168.10.54:1259\r\n"
        "5     tcp         cam5.studio.lan:5678   # plain VISCA packets on a TCP stream\n"
        "   # an indented comment\n"
        "6 visca-ip [::1]:6000 seq=0\n"
        "7 visca-ip fe80::1%eth0\n"
        "2 tcp [2001:db8::2]:5678";  // no final line feed
    // The second argument is the origin, which prefixes every report and every camera's origin.
    const CamerasFile f = parseCameras(text, "cams");
    // An empty report list must come before the camera list is worth checking, since a refused
    // line would also shorten it.
    QCOMPARE(errors(f), QStringList());
    // Camera 1 uses the line transport and has no entry; visca-ip without a port gets 52381;
    // brackets are dropped from [::1]; the %eth0 zone stays in the host. Camera 2, named last in
    // the text, is also last here, so entries follow file order, not id order.
    QCOMPARE(describe(f),
             (QStringList{"3 visca-ip 192.168.10.53 52381", "4 udp 192.168.10.54 1259", "5 tcp cam5.studio.lan 5678",
                          "6 visca-ip ::1 6000 seq=0", "7 visca-ip fe80::1%eth0 52381", "2 tcp 2001:db8::2 5678"}));
    // cameras[1] is camera 4, on the fifth line of the text once the comment line, camera 1's line
    // and the blank line are counted, so origin line numbers start at 1 and count every line.
    QCOMPARE(QString::fromStdString(f.cameras[1].origin), QStringLiteral("cams:5"));
    // No file at all, or only comments: every camera on the line.
    QVERIFY(parseCameras("", "cams").cameras.empty());
    // A camera line behind '#' is a comment and names no camera.
    QVERIFY(parseCameras("# 3 udp 1.2.3.4:5\n\n", "cams").cameras.empty());
}

// Each row holds one bad line and the exact report text after the "kdx: cameras ORIGIN:LINE: "
// prefix that refusesBadLines adds; once the id is known, the report ends with which camera stays
// on the line.
void CamerasFileTest::refusesBadLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("report");
    // clang-format off
    QTest::newRow("id 8")           << "8 udp 127.0.0.1:1259"       << "camera id must be 1 to 7, not '8'";
    QTest::newRow("id 0")           << "0 line"                     << "camera id must be 1 to 7, not '0'";
    // '03' is refused although its value is 3, so the id is checked as written, not as a number.
    QTest::newRow("id 03")          << "03 line"                    << "camera id must be 1 to 7, not '03'";
    QTest::newRow("id word")        << "cam3 tcp a:1"               << "camera id must be 1 to 7, not 'cam3'";
    QTest::newRow("no transport")   << "3"                          << "no transport after camera 3 (line, visca-ip, udp or tcp); camera 3 stays on the line";
    QTest::newRow("unknown")        << "3 serial /dev/ttyS1"        << "unknown transport 'serial' (line, visca-ip, udp or tcp); camera 3 stays on the line";
    // Transport names are matched case by case, so 'UDP' is unknown.
    QTest::newRow("upper case")     << "3 UDP 1.2.3.4:5"            << "unknown transport 'UDP' (line, visca-ip, udp or tcp); camera 3 stays on the line";
    QTest::newRow("no address")     << "3 visca-ip"                 << "visca-ip needs an address; camera 3 stays on the line";
    QTest::newRow("udp no port")    << "3 udp 127.0.0.1"            << "udp needs a port: HOST:PORT, not '127.0.0.1'; camera 3 stays on the line";
    QTest::newRow("tcp no where")   << "3 tcp"                      << "tcp needs HOST:PORT; camera 3 stays on the line";
    QTest::newRow("port 0")         << "3 tcp 127.0.0.1:0"          << "bad port '0'; camera 3 stays on the line";
    QTest::newRow("port 65536")     << "3 tcp 127.0.0.1:65536"      << "bad port '65536'; camera 3 stays on the line";
    QTest::newRow("port letters")   << "3 udp 127.0.0.1:12ab"       << "bad port '12ab'; camera 3 stays on the line";
    // A port far beyond the int range gets the same bad-port report as 65536, not a wrapped value.
    QTest::newRow("port huge")      << "3 udp 127.0.0.1:99999999999" << "bad port '99999999999'; camera 3 stays on the line";
    QTest::newRow("empty port")     << "3 udp 127.0.0.1:"           << "bad port ''; camera 3 stays on the line";
    // An opening '[' without its ']' is refused before any port is looked for.
    QTest::newRow("v6 no bracket")  << "3 tcp [::1:80"              << "no ']' in '[::1:80'; camera 3 stays on the line";
    QTest::newRow("v6 junk after")  << "3 tcp [::1]x80"             << "bad address '[::1]x80'; camera 3 stays on the line";
    QTest::newRow("no host")        << "3 tcp :80"                  << "no host in ':80'; camera 3 stays on the line";
    QTest::newRow("bad host")       << "3 tcp cam/../x:80"          << "bad host 'cam/../x'; camera 3 stays on the line";
    QTest::newRow("bad option")     << "3 visca-ip 1.2.3.4 seq=1"   << "unknown option 'seq=1' (only seq=0); camera 3 stays on the line";
    QTest::newRow("udp option")     << "3 udp 1.2.3.4:5 seq=0"      << "unknown option 'seq=0' (no options for this transport); camera 3 stays on the line";
    QTest::newRow("line address")   << "3 line 1.2.3.4"             << "line takes no address, found '1.2.3.4'; camera 3 stays on the line";
    QTest::newRow("control bytes")  << "3 tcp \x01\x02:80"          << "bad host '?" "?'; camera 3 stays on the line";
    // The 2000-character line is refused for its length alone, and its report names no camera.
    QTest::newRow("too long")       << "3 tcp " + QString(2000, QLatin1Char('a')) + ":80"
                                    << "line longer than 1024 characters";
    // clang-format on
}

void CamerasFileTest::refusesBadLines() {
    QFETCH(QString, line);
    QFETCH(QString, report);
    // The bad line sits between two good ones, which are still read.
    const std::string text = "2 udp 127.0.0.1:1259\n" + line.toStdString() + "\n5 tcp 127.0.0.1:5678\n";
    const CamerasFile f = parseCameras(text, "/etc/kdx/cameras");
    // Exactly one report is allowed, so a bad line must not produce follow-on reports for its
    // neighbours.
    QCOMPARE(errors(f), QStringList{"kdx: cameras /etc/kdx/cameras:2: " + report});
    QCOMPARE(describe(f), (QStringList{"2 udp 127.0.0.1 1259", "5 tcp 127.0.0.1 5678"}));
}

void CamerasFileTest::anIdNamedTwiceStaysOnTheLine() {
    const CamerasFile f = parseCameras(
        "3 udp 127.0.0.1:1259\n4 tcp 127.0.0.1:5678\n3 tcp 127.0.0.1:5678\n6 line\n3 line\n6 udp 127.0.0.1:9\n",
        "cams");
    QCOMPARE(errors(f),
             (QStringList{"kdx: cameras cams:3: camera 3 is named twice (first on line 1); it stays on the line",
                          "kdx: cameras cams:5: camera 3 is named twice (first on line 1); it stays on the line",
                          "kdx: cameras cams:6: camera 6 is named twice (first on line 4); it stays on the line"}));
    // Only camera 4 is left: the first udp line for camera 3 is dropped as well, so a repeated id
    // loses every one of its lines, including a good first one.
    QCOMPARE(describe(f), QStringList{"4 tcp 127.0.0.1 5678"});
}

// Reads real files in a temporary folder; QTemporaryDir deletes the folder and the FIFO when the
// test returns.
void CamerasFileTest::refusesFilesItMustNotRead() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string good = "4 udp 127.0.0.1:1259\n";

    const QString file = dir.filePath(QStringLiteral("cameras"));
    writeFile(file, good);
    // The true argument is the explicitly named case; the missing-file rows below show that false
    // keeps a missing file silent.
    CamerasFile f = readCamerasFile(file.toStdString(), true);
    QCOMPARE(errors(f), QStringList());
    QCOMPARE(describe(f), QStringList{"4 udp 127.0.0.1 1259"});

    // Missing: silent for the default path, one report when asked for by name.
    const std::string missing = dir.filePath(QStringLiteral("none")).toStdString();
    f = readCamerasFile(missing, false);
    QVERIFY(f.errors.empty() && f.cameras.empty());
    // The report carries the system's error text, and because nothing was read, every camera stays
    // on the line.
    f = readCamerasFile(missing, true);
    QCOMPARE(errors(f), QStringList{QString::fromStdString("kdx: cameras " + missing +
                                                           ": No such file or directory; every camera on the line")});

    // Ten megabytes starting with a good line: not read at all.
    const QString big = dir.filePath(QStringLiteral("big"));
    // The first line is valid, yet the whole file is refused on size before any line is parsed, so
    // no camera comes through.
    writeFile(big, good + std::string(10 * 1024 * 1024, '#'));
    f = readCamerasFile(big.toStdString(), true);
    QVERIFY(f.cameras.empty());
    QCOMPARE(errors(f),
             QStringList{"kdx: cameras " + big + ": larger than 64 KiB, not read; every camera on the line"});

    // A folder, a FIFO nobody writes (opening it for reading would wait for a
    // writer) and a device.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // mkfifo returns 0 on success; 0600 limits the FIFO to the test's own user.
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString path;
        const char* reason;
    } refused[] = {{dir.path(), "is a folder"}, {fifo, "not a regular file"}, {"/dev/null", "not a regular file"}};
    for (const auto& r : refused) {
        f = readCamerasFile(r.path.toStdString(), true);
        QVERIFY(f.cameras.empty());
        // A refused file yields exactly this one report and no cameras.
        QCOMPARE(errors(f), QStringList{"kdx: cameras " + r.path + ": " + r.reason + "; every camera on the line"});
    }
}

// The file the package installs names no camera; its example lines, once
// uncommented, are all good.
void CamerasFileTest::packagedExampleReadsBothWays() {
    // Named by CTest: a relative __FILE__ (ccache's base folder) misleads QFINDTESTDATA.
    QString path = qEnvironmentVariable("KDX_CAMERAS_EXAMPLE");
    // Without the variable, QFINDTESTDATA searches relative to the source file; an empty result
    // means neither way found the example.
    if (path.isEmpty()) path = QFINDTESTDATA("../packaging/kdx.cameras");
    QVERIFY(!path.isEmpty());
    // As installed, every line of the example is commented out, so it must read with no report and
    // no camera.
    CamerasFile f = readCamerasFile(path.toStdString(), true);
    QCOMPARE(errors(f), QStringList());
    QVERIFY(f.cameras.empty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    // Only a '#' at the very start of a line and followed by a digit 1 to 7 and a space is
    // removed; \1 puts the digit and space back, so explanatory comment lines stay comments.
    text.replace(QRegularExpression(QStringLiteral("^#([1-7] )"), QRegularExpression::MultilineOption),
                 QStringLiteral("\\1"));
    // The edited text is parsed from memory under the origin "example", because it was never
    // written back to a file.
    f = parseCameras(text.toStdString(), "example");
    QCOMPARE(errors(f), QStringList());
    // The uncommented examples must name exactly cameras 3 to 6, with the defaults filled in as in
    // readsEveryTransport.
    QCOMPARE(describe(f), (QStringList{"3 visca-ip 192.168.10.53 52381", "4 udp 192.168.10.54 1259",
                                       "5 tcp cam5.studio.lan 5678", "6 visca-ip 192.168.10.56 52381 seq=0"}));
}

// Starts a QCoreApplication without a GUI and runs every slot; the .moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(CamerasFileTest)
#include "test_camerasfile.moc"
