// The 56-line settings file and the names file: exact bytes, round trips,
// settings-only reads, and every kind of damaged, short, foreign or
// unreadable file.
#include <sys/stat.h>

#include <QtTest>

#include "camera/camera.h"
#include "camera/factoryreset.h"
#include "camera/fields.h"
#include "camera/names.h"
#include "camera/settingsfile.h"
#include "persist_records.h"

using namespace kdx;
using kdx::testing::boundRecord;
using kdx::testing::changedRecord;

namespace {

// The record of slot 1 after a first start with no files.
const char kExample[] =
    "1\n1\n129\n0\n0\n1\n1\n1\n130\n150\n0\n0\n7\n0\n0\n6\n9\n0\n4\n0\n"
    "0\n0\n1\n1\n0\n0\n0\n8000\n1\n8\n9\n1\n2\n0\n0\n0\n0\n \n \n0\n"
    "0\n0\n0\n7\n0\n0\n0\n550\n327\n12\n12\n0\n0\n0\n0\n0\n";

// Passes the length explicitly, so embedded NUL bytes are kept, and narrows it to the int size
// QByteArray takes.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<int>(s.size())); }

// Splitting "a\nb\n" on line feeds gives "a", "b" and an empty tail, and only that tail is
// dropped, so a file's lines are counted as written. An unterminated last line stays, and empty
// text gives an empty list.
QList<QByteArray> linesOf(const QByteArray& text) {
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Appends the ending after every line, the last included, so joinLines(linesOf(x), "\n") rebuilds
// any x that ends in a line feed, and passing "\r\n" turns the same lines into a CRLF file.
QByteArray joinLines(const QList<QByteArray>& lines, const QByteArray& end = "\n") {
    QByteArray text;
    for (const QByteArray& l : lines) text += l + end;
    return text;
}

// The file of `changedRecord()` with line n (1 to 56) replaced.
QByteArray sourceWith(std::initializer_list<std::pair<int, QByteArray>> replaced) {
    QList<QByteArray> lines = linesOf(bytes(settingsText(changedRecord())));
    for (const auto& r : replaced) lines[r.first - 1] = r.second;
    return joinLines(lines);
}

QByteArray sourceLines(int count) { return joinLines(linesOf(bytes(settingsText(changedRecord()))).mid(0, count)); }

// Truncates so that a shorter file written by a later row keeps no tail of an earlier, longer one.
// A failed check here returns only from this helper, but Qt still records the failure against the
// running test.
void writeRaw(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(text), qint64(text.size()));
}

// The record every damaged file is read into: slot 3, on the exposure page,
// with letters left from an earlier letter label.
Camera target() {
    // Page, edit label number and both letters are set to values unlike changedRecord()'s, so a
    // field that a read wrongly takes or wrongly skips shows up as a mismatch.
    Camera cam = boundRecord(3);
    cam.page = 7;
    cam.editlabelnum = 42;
    cam.labelchar = 'C';
    cam.editlabelchar = 'D';
    return cam;
}

// Checks every entry of the field table through its getter, fields with no file line included, and
// fails at the first difference with the field's name and both values.
void compareAllFields(const Camera& got, const Camera& want) {
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        if (f.get(got) != f.get(want)) {
            QFAIL(qPrintable(QStringLiteral("%1 is %2, expected %3").arg(f.name).arg(f.get(got)).arg(f.get(want))));
        }
    }
}

}  // namespace

// Each private slot is a test function; a slot with a _data partner runs once per row, and all of
// them share one temporary folder.
class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void lineOrder();
    void exampleBytes();
    void roundTrip_data();
    void roundTrip();
    void settingsOnlyKeepsIdentityAndLabel();
    void damagedFiles_data();
    void damagedFiles();
    void unreadablePaths_data();
    void unreadablePaths();
    void namesFile_data();
    void namesFile();
    void namesWrittenAndReadBack();

private:
    // Lives for the whole run, so files such as "damaged" are overwritten row by row, and the
    // folder and pipe made by unreadablePaths persist between its rows.
    QTemporaryDir dir_;
};

// Written out independently of the field table, so that a row given the
// wrong line is caught here and not only by a round trip through itself.
void TestSettingsFile::lineOrder() {
    // The array is sized by kFileLines, so an initializer list longer than the file will not
    // compile.
    static const char* const names[kFileLines] = {"id",
                                                  "labelnum",
                                                  "address",
                                                  "page",
                                                  "prevpage",
                                                  "editlabelnum",
                                                  "slot",
                                                  "wbmode",
                                                  "redgain",
                                                  "bluegain",
                                                  "vflip",
                                                  "hflip",
                                                  "saturation",
                                                  "gamma",
                                                  "sharpness",
                                                  "shutter",
                                                  "iris",
                                                  "brightness",
                                                  "gain",
                                                  "expoleftgamma",
                                                  "exporightalt",
                                                  "exposuremode",
                                                  "outputformat",
                                                  "spareflag",
                                                  "infrared",
                                                  "autoicr",
                                                  "zoompos",
                                                  "focuspos",
                                                  "model",
                                                  "fav1",
                                                  "fav2",
                                                  "fav3",
                                                  "fav4",
                                                  "leftfav3",
                                                  "rightfav4",
                                                  "detailleftgamma",
                                                  "detailrightalt",
                                                  "labelchar",
                                                  "editlabelchar",
                                                  "panmove",
                                                  "tiltmove",
                                                  "lenslefttilt",
                                                  "lensrightpan",
                                                  "hue",
                                                  "wbleftsat",
                                                  "wbrighthue",
                                                  "noisereduction",
                                                  "focusstep",
                                                  "zoomstep",
                                                  "panspeed",
                                                  "tiltspeed",
                                                  "focusrev",
                                                  "zoomrev",
                                                  "tiltrev",
                                                  "panrev",
                                                  "pedestal"};
    for (int line = 1; line <= kFileLines; ++line) {
        const Field* f = fieldOnLine(line);
        QVERIFY(f != nullptr);
        QCOMPARE(QString(f->name), QString(names[line - 1]));
        const bool skipped = line <= 7 || line == 38 || line == 39;
        QCOMPARE(f->skippedBySettingsRead, skipped);
    }
    // Valid lines run from 1 to 56, so the neighbours on both sides must find no field.
    QVERIFY(fieldOnLine(0) == nullptr);
    QVERIFY(fieldOnLine(57) == nullptr);
}

void TestSettingsFile::exampleBytes() {
    Camera cam = boundRecord(1);
    const QString missing = dir_.filePath("Cam1-missing");
    // The full read of a missing file has to fail before the write, as on a first start with no
    // files; unreadablePaths shows that such a failed full read still copies labelnum into
    // editlabelnum.
    QVERIFY(!cam.readfile(missing.toStdString(), kReadFull));
    const QString path = dir_.filePath("Cam1");
    std::string error;
    QVERIFY(cam.writefile(path.toStdString(), &error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray(kExample));

    // And the example reads back into the record it came from.
    Camera other;
    // The reading record is default-built, and compareAllFields also checks fields that are not in
    // the file, so those must agree between a default Camera and boundRecord(1).
    QVERIFY(other.readfile(path.toStdString(), kReadFull));
    compareAllFields(other, cam);
}

void TestSettingsFile::roundTrip_data() {
    // The negative rows between -2 and -27 are letter labels by their names, -1 is blank, and 0
    // and 250 are plain numbers; damagedFiles shows -28 and 1000 being rejected.
    QTest::addColumn<int>("labelnum");
    QTest::addColumn<char>("labelchar");
    QTest::newRow("letter Z, -27") << -27 << 'Z';
    QTest::newRow("letter A, -2") << -2 << 'A';
    QTest::newRow("blank label") << -1 << ' ';
    QTest::newRow("number, old letter kept") << 250 << 'K';
    QTest::newRow("number 0, blank letter") << 0 << ' ';
}

// Every field changed; only the edit copy comes back as the label (and a
// letter label's edit letter with it).
void TestSettingsFile::roundTrip() {
    QFETCH(int, labelnum);
    QFETCH(char, labelchar);
    Camera source = changedRecord();
    source.labelnum = labelnum;
    source.labelchar = labelchar;
    const std::string path = dir_.filePath("round").toStdString();
    QVERIFY(source.writefile(path));

    Camera read = boundRecord(3);
    const Camera before = read;
    // Preset so that the check below proves a successful read leaves the error string untouched.
    std::string error = "untouched";
    QVERIFY(read.readfile(path, kReadFull, &error));
    QCOMPARE(error, std::string("untouched"));

    Camera expected = source;
    // A full read copies the label into its edit copy, but the edit letter only for a negative
    // label; for 250 and 0, editlabelchar keeps source's value.
    expected.editlabelnum = labelnum;
    if (labelnum < 0) expected.editlabelchar = labelchar;
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        if (f.line == 0) f.set(expected, f.get(before));  // not stored: stays
    }
    compareAllFields(read, expected);
}

// A file written from slot 2 with a letter label, read settings-only into
// slot 5: picture, model and format move; identity, label and page stay.
void TestSettingsFile::settingsOnlyKeepsIdentityAndLabel() {
    Camera source = changedRecord();
    source.id = 2;
    // The address is 0x80 plus the id here, as boundRecord(5) gives 0x85 below, so a wrongly moved
    // identity line would show as 0x82.
    source.address = 0x82;
    source.slot = 2;
    source.labelnum = -18;
    source.labelchar = 'Q';
    source.editlabelchar = 'Q';
    source.page = 11;
    const std::string path = dir_.filePath("slot2").toStdString();
    QVERIFY(source.writefile(path));

    Camera five = boundRecord(5);
    five.page = 7;
    five.prevpage = 3;
    five.editlabelnum = 9;
    const Camera before = five;
    QVERIFY(five.readfile(path, kReadSettingsOnly));

    QCOMPARE(five.id, 5);
    QCOMPARE(five.address, 0x85);
    QCOMPARE(five.slot, 5);
    // boundRecord(5) carries label 5 with blank letters, and none of the file's letter label -18
    // with 'Q' may reach it.
    QCOMPARE(five.labelnum, 5);
    QCOMPARE(five.labelchar, ' ');
    QCOMPARE(five.editlabelchar, ' ');
    // Unlike a full read, a settings-only read leaves the edit label number alone, so 9 survives;
    // damagedFiles only sets it from labelnum for kReadFull.
    QCOMPARE(five.editlabelnum, 9);
    QCOMPARE(five.page, 7);
    QCOMPARE(five.prevpage, 3);
    QCOMPARE(five.model, source.model);
    QCOMPARE(five.outputformat, source.outputformat);
    QCOMPARE(five.redgain, source.redgain);
    QCOMPARE(five.pedestal, source.pedestal);
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        // Every field that has a file line and is not skipped must equal source; the rest,
        // unstored fields included, must keep their earlier values.
        const bool moves = f.line != 0 && !f.skippedBySettingsRead;
        QVERIFY2(f.get(five) == f.get(moves ? source : before), f.name);
    }

    // Copying between records in memory gives exactly what the read gave.
    Camera copied = before;
    // copySettings(source, copied) writes into its second argument, which starts from the same
    // record the file was read into.
    copySettings(source, copied);
    compareAllFields(copied, five);
}

void TestSettingsFile::damagedFiles_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("readThrough");  // lines whose values are taken from the file
    // Field names mapped to the value each must hold after the read, applied over the lines taken
    // from the file.
    QTest::addColumn<QVariantMap>("overrides");

    const QByteArray whole = sourceWith({});
    const QByteArray spaces(1024 * 1024, ' ');
    QTest::newRow("whole file") << whole << 0 << 56 << QVariantMap{};
    QTest::newRow("whole file, settings only") << whole << 1 << 56 << QVariantMap{};
    QTest::newRow("20 lines") << sourceLines(20) << 0 << 20 << QVariantMap{};
    QTest::newRow("20 lines, settings only") << sourceLines(20) << 1 << 20 << QVariantMap{};
    QTest::newRow("last line without its line feed") << whole.left(whole.size() - 1) << 0 << 56 << QVariantMap{};
    // An empty file reads no line but still counts as a successful read.
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << QVariantMap{};
    QTest::newRow("abc on line 9") << sourceWith({{9, "abc"}}) << 0 << 8 << QVariantMap{{"redgain", 0}};
    QTest::newRow("abc on line 9, settings only") << sourceWith({{9, "abc"}}) << 1 << 8 << QVariantMap{{"redgain", 0}};
    QTest::newRow("a lone minus on line 13") << sourceWith({{13, "-"}}) << 0 << 12 << QVariantMap{{"saturation", 0}};
    QTest::newRow("beyond int on line 9") << sourceWith({{9, "99999999999"}}) << 0 << 8 << QVariantMap{{"redgain", 0}};
    QTest::newRow("2 on a bool") << sourceWith({{22, "2"}}) << 0 << 21 << QVariantMap{{"exposuremode", 1}};
    QTest::newRow("-1 on a bool") << sourceWith({{22, "-1"}}) << 0 << 21 << QVariantMap{{"exposuremode", 1}};
    QTest::newRow("beyond int on a bool")
        << sourceWith({{22, "4294967297"}}) << 0 << 21 << QVariantMap{{"exposuremode", 1}};
    QTest::newRow("word on a bool") << sourceWith({{24, "yes"}}) << 0 << 23 << QVariantMap{{"spareflag", 0}};
    QTest::newRow("empty line 38") << sourceWith({{38, ""}}) << 0 << 56 << QVariantMap{{"labelchar", int(' ')}};
    QTest::newRow("lower-case letter on line 38")
        << sourceWith({{38, "q"}}) << 0 << 56 << QVariantMap{{"labelchar", int('C')}};
    QTest::newRow("letter label -18 with a stray letter")
        << sourceWith({{2, "-18"}, {38, "X"}, {39, "B"}}) << 0 << 56
        << QVariantMap{{"labelnum", -18}, {"labelchar", int('Q')}, {"editlabelchar", int('Q')}};
    QTest::newRow("blank label -1 with a letter")
        << sourceWith({{2, "-1"}, {38, "Q"}, {39, "Q"}}) << 0 << 56
        << QVariantMap{{"labelnum", -1}, {"labelchar", int(' ')}, {"editlabelchar", int(' ')}};
    // Labels of 1000 and -28 are both refused, and labelnum falls back to 3, the label of
    // target()'s slot.
    QTest::newRow("label 1000") << sourceWith({{2, "1000"}}) << 0 << 56 << QVariantMap{{"labelnum", 3}};
    QTest::newRow("label -28") << sourceWith({{2, "-28"}}) << 0 << 56 << QVariantMap{{"labelnum", 3}};

    // The whole file re-joined with CRLF endings must read as if it used plain line feeds.
    QByteArray crlf = joinLines(linesOf(whole), "\r\n");
    QTest::newRow("CRLF") << crlf << 0 << 56 << QVariantMap{};
    QTest::newRow("CRLF, settings only") << crlf << 1 << 56 << QVariantMap{};
    QTest::newRow("CRLF with an empty line 38")
        << joinLines(linesOf(sourceWith({{38, ""}})), "\r\n") << 0 << 56 << QVariantMap{{"labelchar", int(' ')}};
    QTest::newRow("blanks and blank lines before numbers")
        << sourceWith({{9, "\n \t\n  " + linesOf(whole)[8]}, {40, "   " + linesOf(whole)[39]}}) << 0 << 56
        << QVariantMap{};

    // An id of 9 or 0 and an address of 255 or 128 are refused, leaving id 3 and address 0x83.
    QTest::newRow("id 9, address 255") << sourceWith({{1, "9"}, {3, "255"}}) << 0 << 56
                                       << QVariantMap{{"id", 3}, {"address", 0x83}};
    QTest::newRow("id 0, address 0x80") << sourceWith({{1, "0"}, {3, "128"}}) << 0 << 56
                                        << QVariantMap{{"id", 3}, {"address", 0x83}};
    // An address of 135 is accepted as 0x87 even though the record's id stays 3.
    QTest::newRow("address of another id") << sourceWith({{3, "135"}}) << 0 << 56 << QVariantMap{{"address", 0x87}};
    // Page 40 and prevpage -1 are both refused and become 0 rather than keeping target()'s page 7.
    QTest::newRow("page 40, prevpage -1")
        << sourceWith({{4, "40"}, {5, "-1"}}) << 0 << 56 << QVariantMap{{"page", 0}, {"prevpage", 0}};
    QTest::newRow("slot 8") << sourceWith({{7, "8"}}) << 0 << 56 << QVariantMap{{"slot", 3}};
    // Shutter values of -1 and 5000 both become 6, in full and settings-only reads alike.
    QTest::newRow("shutter -1") << sourceWith({{16, "-1"}}) << 0 << 56 << QVariantMap{{"shutter", 6}};
    QTest::newRow("shutter 5000") << sourceWith({{16, "5000"}}) << 0 << 56 << QVariantMap{{"shutter", 6}};
    QTest::newRow("shutter 5000, settings only")
        << sourceWith({{16, "5000"}}) << 1 << 56 << QVariantMap{{"shutter", 6}};
    QTest::newRow("values past the widest model")
        << sourceWith({{9, "256"},  {10, "-1"}, {13, "17"}, {14, "11"}, {15, "101"},   {17, "101"},   {18, "25"},
                       {19, "101"}, {44, "15"}, {47, "4"},  {56, "33"}, {27, "65536"}, {28, "-8000"}, {29, "6"},
                       {30, "0"},   {33, "18"}, {23, "31"}, {8, "0"},   {48, "2622"},  {50, "25"}})
        << 0 << 56 << QVariantMap{{"redgain", 130},    {"bluegain", 150},     {"saturation", 7},  {"gamma", 0},
                                  {"sharpness", 0},    {"iris", 9},           {"brightness", 0},  {"gain", 4},
                                  {"hue", 7},          {"noisereduction", 0}, {"pedestal", 0},    {"zoompos", 0},
                                  {"focuspos", 8000},  {"model", 1},          {"fav1", 8},        {"fav4", 2},
                                  {"outputformat", 1}, {"wbmode", 1},         {"focusstep", 550}, {"panspeed", 12}};
    // A megabyte of spaces with no number yields nothing, and when the spaces come first even the
    // record behind them is not read; after the record they are harmless.
    QTest::newRow("1 MB of spaces") << spaces << 0 << 0 << QVariantMap{};
    QTest::newRow("1 MB of spaces, then a record") << spaces + whole << 0 << 0 << QVariantMap{};
    QTest::newRow("a record, then 1 MB of spaces") << whole + spaces << 0 << 56 << QVariantMap{};
    // Modes 2 and -1 are neither full nor settings-only, so no line is taken, the edit label
    // number is untouched and readfile still returns true.
    QTest::newRow("mode 2") << whole << 2 << 0 << QVariantMap{};
    QTest::newRow("mode -1") << whole << -1 << 0 << QVariantMap{};
}

void TestSettingsFile::damagedFiles() {
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    QFETCH(int, readThrough);
    QFETCH(QVariantMap, overrides);
    const QString path = dir_.filePath("damaged");
    writeRaw(path, text);

    const Camera source = changedRecord();
    Camera cam = target();
    Camera expected = cam;
    for (int line = 1; line <= readThrough; ++line) {
        const Field* f = fieldOnLine(line);
        // A settings-only read leaves the skipped lines with target()'s values even when they lie
        // within readThrough.
        if (mode == kReadSettingsOnly && f->skippedBySettingsRead) continue;
        f->set(expected, f->get(source));
    }
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // An unknown key fails the row with that key as the message, so a misspelt override cannot
        // pass unnoticed.
        const Field* f = findField(it.key().toLatin1().constData());
        QVERIFY2(f != nullptr, qPrintable(it.key()));
        f->set(expected, it.value().toInt());
    }
    // Comes after the overrides, so a rejected label such as 1000 gives editlabelnum 3, not 1000.
    if (mode == kReadFull) expected.editlabelnum = expected.labelnum;

    // Every damaged row must still count as a successful read.
    QVERIFY(cam.readfile(path.toStdString(), mode));
    compareAllFields(cam, expected);
}

void TestSettingsFile::unreadablePaths_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");
    for (int mode : {0, 1, 2}) {
        const QString m = QString::number(mode);
        // The expected reasons are the system's own error texts, except the two "not a regular
        // file" cases that readfile reports itself.
        QTest::newRow(qPrintable("missing, mode " + m)) << "nothing-here" << mode << "No such file or directory";
        QTest::newRow(qPrintable("folder, mode " + m)) << "folder" << mode << "not a regular file";
        // Opening a pipe nobody writes to must not wait.
        QTest::newRow(qPrintable("pipe, mode " + m)) << "pipe" << mode << "not a regular file";
    }
    // "plain" is a regular file, so a path through it fails as "Not a directory".
    QTest::newRow("below a file") << "plain/Cam1" << 0 << "Not a directory";
}

void TestSettingsFile::unreadablePaths() {
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QString, reason);
    // Setup runs on every row: mkpath succeeds on an existing folder, but mkfifo fails on an
    // existing path, hence the existence check.
    QDir(dir_.path()).mkpath("folder");
    if (!QFile::exists(dir_.filePath("pipe"))) QCOMPARE(::mkfifo(qPrintable(dir_.filePath("pipe")), 0600), 0);
    writeRaw(dir_.filePath("plain"), "1\n");

    Camera cam = target();
    Camera expected = cam;
    // Even a failed full read copies labelnum into editlabelnum; every other field must stay as it
    // was.
    if (mode == kReadFull) expected.editlabelnum = expected.labelnum;
    std::string error;
    QVERIFY(!cam.readfile(dir_.filePath(name).toStdString(), mode, &error));
    QCOMPARE(QString::fromStdString(error), reason);
    compareAllFields(cam, expected);
}

void TestSettingsFile::namesFile_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");
    const QStringList start{"Profile1", "Profile2", "Profile3", "Profile4", "Profile5", "Profile6", "Profile7"};
    // One name per line; a line feed after the seventh name is optional.
    QTest::newRow("seven") << QByteArray("a\nb\nc\nd\ne\nf\ng") << QStringList{"a", "b", "c", "d", "e", "f", "g"};
    QTest::newRow("seven and a line feed")
        << QByteArray("a\nb\nc\nd\ne\nf\ng\n") << QStringList{"a", "b", "c", "d", "e", "f", "g"};
    // Missing lines leave the later names as they were before the read.
    QTest::newRow("two: the rest stay") << QByteArray("stage\nwide")
                                        << QStringList{"stage",    "wide",     "Profile3", "Profile4",
                                                       "Profile5", "Profile6", "Profile7"};
    QTest::newRow("empty names") << QByteArray("\n\nc\n\ne\n\n") << QStringList{"", "", "c", "", "e", "", ""};
    // Six lines ending in a line feed make an empty seventh name, while six without the final line
    // feed keep Profile7.
    QTest::newRow("empty seventh name") << QByteArray("a\nb\nc\nd\ne\nf\n")
                                        << QStringList{"a", "b", "c", "d", "e", "f", ""};
    QTest::newRow("six names, no final line feed")
        << QByteArray("a\nb\nc\nd\ne\nf") << QStringList{"a", "b", "c", "d", "e", "f", "Profile7"};
    // Lines past the seventh are ignored.
    QTest::newRow("nine lines") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9")
                                << QStringList{"1", "2", "3", "4", "5", "6", "7"};
    // Carriage returns are dropped, so CRLF lines give the same names as plain ones.
    QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n")
                          << QStringList{"a", "b", "Profile3", "Profile4", "Profile5", "Profile6", "Profile7"};
    QTest::newRow("empty file") << QByteArray() << start;
    QTest::newRow("bytes of every kind")
        << QByteArray("\0\xff\x80\n\t", 5)
        << QStringList{
               QString::fromLatin1("\0\xff\x80", 3), "\t", "Profile3", "Profile4", "Profile5", "Profile6", "Profile7"};
    // A single megabyte line yields a first name cut to 64 KiB of 'x'.
    QTest::newRow("1 MB on one line, capped")
        << QByteArray(1024 * 1024, 'x')
        << QStringList{QString(64 * 1024, 'x'), "Profile2", "Profile3", "Profile4", "Profile5", "Profile6", "Profile7"};
}

void TestSettingsFile::namesFile() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    const QString path = dir_.filePath("Names.kdx");
    writeRaw(path, text);
    // Preset to the names the rows expect to stay, so only lines present in the file may change
    // them.
    std::array<std::string, 7> got{"Profile1", "Profile2", "Profile3", "Profile4", "Profile5", "Profile6", "Profile7"};
    readnames(path.toStdString(), got);
    // Uses the explicit size so names holding NUL bytes compare in full.
    for (int n = 0; n < 7; ++n) QCOMPARE(QString::fromLatin1(got[n].data(), int(got[n].size())), names[n]);
}

void TestSettingsFile::namesWrittenAndReadBack() {
    const std::string path = dir_.filePath("NamesBack.kdx").toStdString();
    const std::array<std::string, 7> names{"stage", "", "wide", "a", "zzzzzzzzzzzzzzz", "b\nc", "last"};
    std::string error;
    QVERIFY(writenames(path, names, &error));
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A line feed inside a name cannot push the later names down a memory.
    QCOMPARE(f.readAll(), QByteArray("stage\n\nwide\na\nzzzzzzzzzzzzzzz\nbc\nlast"));

    // Starts empty, so every name must come from the file.
    std::array<std::string, 7> got{};
    readnames(path, got);
    std::array<std::string, 7> expected = names;
    expected[5] = "bc";
    QVERIFY(got == expected);

    // A missing file changes nothing.
    readnames(path + ".gone", got);
    QVERIFY(got == expected);
    // An empty seventh name leaves the file ending in the sixth line feed: it
    // still comes back empty, not as the memory's name before the restart.
    const std::array<std::string, 7> lastEmpty{"stage", "", "wide", "a", "b", "", ""};
    QVERIFY(writenames(path, lastEmpty, &error));
    std::array<std::string, 7> fresh{"Profile1", "Profile2", "Profile3", "Profile4",
                                     "Profile5", "Profile6", "Profile7"};
    readnames(path, fresh);
    QVERIFY(fresh == lastEmpty);
    // A missing folder is a failed write with its reason.
    QVERIFY(!writenames(dir_.filePath("no/such/Names.kdx").toStdString(), names, &error));
    // The failed write reports the system's text for the missing folder.
    QCOMPARE(error, std::string("No such file or directory"));
}

// Runs the tests under a QCoreApplication, since no widget is needed.
QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settingsfile.moc"
