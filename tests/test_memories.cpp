// Autosave and start-up recall, the user memories, copying and the USB
// transfer, without widgets: seven private records, a recording sink and
// screen, and scripted dialogs standing in for the operator.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "camera/fields.h"
#include "camera/namerules.h"
#include "camera/names.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "control/dispatch.h"
#include "control/favourites.h"
#include "control/knobs.h"
#include "control/memories.h"
#include "control/slotadmin.h"
#include "support/memoryfiles.h"
#include "support/panelfixture.h"
#include "support/postedcompletions.h"
#include "support/rows.h"
#include "support/scripteddialogs.h"
#include "support/stderrcapture.h"

using namespace kdx;
using kdx::test::accept;
using kdx::test::cancelled;
using kdx::test::changeSettings;
using kdx::test::contents;
using kdx::test::kv;
using kdx::test::qs;
using kdx::test::settingsLines;

using kdx::test::NameAnswer;
Q_DECLARE_METATYPE(NameAnswer)

namespace {

// A file chooser that turns both knobs while it is open, as an operator
// fiddling with the panel would, and notes whether the knobs were held off.
class FiddlingDialogs : public test::ScriptedDialogs {
public:
    bool heldDuringDialog = false;
    std::optional<std::string> chooseExportFolder(const std::string& start) override {
        fiddle();
        return ScriptedDialogs::chooseExportFolder(start);
    }
    std::optional<std::string> chooseImportFile(const std::string& start) override {
        fiddle();
        return ScriptedDialogs::chooseImportFile(start);
    }
    std::optional<std::string> nameDialog(int page) override {
        fiddle();
        return ScriptedDialogs::nameDialog(page);
    }

private:
    void fiddle() {
        heldDuringDialog = checkencoder;
        cur1 += 3;
        cur2 -= 2;
    }
};

// The memory and file work on the recording rig's seven records.
struct MemRig : test::RecordingRig {
    explicit MemRig(test::ScriptedDialogs* scripted = nullptr) : dialogs(scripted ? scripted : &own) {}
    test::ScriptedDialogs own;
    test::ScriptedDialogs* dialogs;
    FavouriteBindings favourites;
    KnobDispatch dispatch{cameraSlots, commands, favourites, screen};
    SlotAdmin admin{cameraSlots, commands, screen};
    test::PostedCompletions completions;
    FileWriter writer{completions.post()};
    Memories memories{cameraSlots, commands, screen, *dialogs, dispatch, admin, writer};
    // The operations as the operator sees them: handed over, written, and
    // what the screen shows afterwards.
    void settle() { completions.settle(writer); }
    void autosave() {
        memories.autosave();
        settle();
    }
    void nameprofile() {
        memories.nameprofile();
        settle();
    }
    void load() {
        memories.load();
        settle();
    }
    void copy() {
        memories.copy();
        settle();
    }
    void usbsaveload(int mode) {
        memories.usbsaveload(mode);
        settle();
    }
    Camera& record(int n) { return records[n - 1]; }
    // The packets of one full push of the selected record as it is now.
    QStringList onePush() {
        sink.take();
        commands.block485();
        return sink.take();
    }
};

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

QStringList entries(const std::string& folder) {
    return QDir(qs(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// What a settings-only read or a copy must leave alone.
QString identity(const Camera& c) {
    return QStringList{kv("id", c.id),          kv("address", c.address), kv("label", c.labelnum),
                       kv("char", c.labelchar), kv("page", c.page),       kv("slot", c.slot)}
        .join(' ');
}

// The Autosave folder replaced by a plain file: every write below it fails,
// also for root, which permissions would not stop.
void breakFolder(const std::string& folder) {
    QDir(qs(folder)).removeRecursively();
    QFile f(qs(folder));
    QVERIFY(f.open(QIODevice::WriteOnly));
}
void mendFolder(const std::string& folder) {
    QFile::remove(qs(folder));
    QVERIFY(QDir().mkpath(qs(folder)));
}

const QRegularExpression kReportLine(QStringLiteral("^kdx: \\S+ \\S+: .+$"));

}  // namespace

class MemoriesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { test::resetPanelGlobals(); }

    // ---- autosave and recall ----

    // A first start: no folders under home, no files, nothing said; one
    // autosave then leaves seven settings files and the names file.
    void firstStartMakesFoldersAndFiles() {
        QVERIFY(entries(paths().home).isEmpty());
        test::StderrCapture err;
        MemRig rig;
        rig.memories.recall();
        QCOMPARE(err.text(), QString());
        QVERIFY(QFileInfo(qs(paths().autosaveDir())).isDir());
        QVERIFY(QFileInfo(qs(paths().namesDir())).isDir());
        QCOMPARE(entries(paths().autosaveDir()), QStringList());
        QVERIFY(entries(paths().media).isEmpty());  // never touched
        // Construction values to each camera, slot 1 selected on its page.
        QCOMPARE(rig.screen.slotLabels, QStringList({"1:1", "2:2", "3:3", "4:4", "5:5", "6:6", "7:7"}));
        QCOMPARE(rig.cameraSlots.selected(), 1);
        QCOMPARE(rig.screen.pages, std::vector<int>{0});

        rig.autosave();
        QCOMPARE(entries(paths().autosaveDir()), QStringList({"Cam1", "Cam2", "Cam3", "Cam4", "Cam5", "Cam6", "Cam7"}));
        for (int n = 1; n <= 7; ++n) {
            const QByteArray text = contents(paths().autosaveFile(n));
            QCOMPARE(text.count('\n'), 56);
            QVERIFY(text.endsWith('\n'));
            QCOMPARE(text, QByteArray(settingsText(rig.record(n)).c_str()));
        }
        QCOMPARE(contents(paths().namesFile()),
                 QByteArray("Profile1\nProfile2\nProfile3\nProfile4\nProfile5\nProfile6\nProfile7"));
        QCOMPARE(err.text(), QString());
    }

    // One slot prepared before the autosave; every other slot holds its own
    // settings (redgain 130 + n) and must come back with them and its slot.
    void restart_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<test::Setup>("setup");
        QTest::addColumn<test::Probe>("probe");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("label");  // setcamlabel for `slot`

        QTest::newRow("letter Q") << 2 << SET(c.labelnum = -18; c.labelchar = 'Q')
                                  << FIELDS(kv("labelnum", c.labelnum), kv("char", c.labelchar))
                                  << "labelnum=-18 char=81"
                                  << "2:Q";
        QTest::newRow("blank") << 4 << SET(c.labelnum = -1) << FIELD(c.labelnum) << "-1"
                               << "4: ";
        QTest::newRow("number 250") << 6 << SET(c.labelnum = 250) << FIELD(c.editlabelnum) << "250"
                                    << "6:250";
        QTest::newRow("page 18 -> 0") << 3 << SET(c.page = Page::MigrateSettings) << FIELD(c.page) << "0"
                                      << "3:3";
        QTest::newRow("page 10 -> 0") << 3 << SET(c.page = Page::CamerID) << FIELD(c.page) << "0"
                                      << "3:3";
        QTest::newRow("page 19 -> 0") << 5 << SET(c.page = Page::OnScreenMenu) << FIELD(c.page) << "0"
                                      << "5:5";
        QTest::newRow("page 7 kept") << 4 << SET(c.page = Page::Exposure) << FIELD(c.page) << "7"
                                     << "4:4";
        QTest::newRow("slot 1 page 7 shown") << 1 << SET(c.page = Page::Exposure) << FIELD(c.page) << "7"
                                             << "1:1";
        QTest::newRow("shared id") << 1 << SET(c.id = 3; c.address = 0x83)
                                   << FIELDS(kv("id", c.id), kv("address", c.address)) << "id=3 address=131"
                                   << "1:1";
        QTest::newRow("Cam3 holding slot 5")
            << 3 << SET(c.slot = 5; c.labelnum = 44) << FIELDS(kv("slot", c.slot), kv("labelnum", c.labelnum))
            << "slot=3 labelnum=44"
            << "3:44";
    }
    void restart() {
        QFETCH(int, slot);
        QFETCH(test::Setup, setup);
        QFETCH(test::Probe, probe);
        QFETCH(QString, expected);
        QFETCH(QString, label);
        {
            MemRig before;
            for (int n = 1; n <= 7; ++n) before.record(n).redgain = 130 + n;
            before.memories.recall();
            setup(before.record(slot));
            before.autosave();
        }
        MemRig rig;
        for (int n = 1; n <= 7; ++n) rig.record(n).redgain = 0;
        test::StderrCapture err;
        rig.memories.recall();
        QCOMPARE(err.text(), QString());
        QCOMPARE(probe(rig.record(slot), rig.commands), expected);
        QStringList labels;
        for (int n = 1; n <= 7; ++n) {
            QCOMPARE(rig.record(n).redgain, 130 + n);
            QCOMPARE(rig.record(n).slot, n);
            labels << (n == slot ? label : QStringLiteral("%1:%1").arg(n));
        }
        // Each slot labels its own button, once, in slot order.
        QCOMPARE(rig.screen.slotLabels, labels);
        QCOMPARE(rig.cameraSlots.selected(), 1);
        QCOMPARE(rig.screen.pages.back(), rig.record(1).page);
        // Seven full pushes, each to its record's own address.
        const QStringList line = rig.sink.take();
        QCOMPARE(line.size() % 7, 0);
        const int perCamera = line.size() / 7;
        for (int n = 1; n <= 7; ++n) {
            const QString address = QString::number(rig.record(n).address, 16).toUpper();
            for (int i = 0; i < perCamera; ++i)
                QVERIFY2(line.at((n - 1) * perCamera + i).startsWith(address), qPrintable(line.at(i)));
        }
    }

    // A lasting autosave failure is told once, its end once; the records are
    // written again as soon as the folder is back.
    void autosaveFailureToldOnce() {
        MemRig rig;
        rig.memories.recall();
        breakFolder(paths().autosaveDir());
        test::StderrCapture err;
        for (int i = 0; i < 3; ++i) rig.autosave();
        QStringList lines = err.lines("kdx:");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(qs("kdx: autosave " + paths().autosaveFile(1) + ": ")),
                 qPrintable(lines.first()));
        QVERIFY(kReportLine.match(lines.first()).hasMatch());
        // The names file is written in every round all the same.
        QVERIFY(exists(paths().namesFile()));

        mendFolder(paths().autosaveDir());
        for (int i = 0; i < 3; ++i) rig.autosave();
        lines = err.lines("kdx:");
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("kdx: autosave ")), qPrintable(lines.at(1)));
        QCOMPARE(entries(paths().autosaveDir()).size(), 7);

        // A second failure after the recovery is told again.
        breakFolder(paths().autosaveDir());
        rig.autosave();
        QCOMPARE(err.lines("kdx:").size(), 3);
    }

    // ---- user memories ----

    // Saving memory n: the name dialog on its profile page, the memory file
    // with the current settings, the names file, the names refreshed, page 10.
    void saveMemory_data() {
        QTest::addColumn<int>("memory");
        QTest::addColumn<NameAnswer>("answer");
        QTest::addColumn<QString>("name");

        QTest::newRow("memory 2 cancelled keeps its name") << 2 << cancelled() << "Profile2";
        QTest::newRow("memory 5 named cam") << 5 << accept("cam") << "cam";
        QTest::newRow("memory 5 empty name") << 5 << accept("") << "";
        QTest::newRow("memory 7 long name") << 7 << accept("abcdefghijklmno") << "abcdefghijklmno";
    }
    void saveMemory() {
        QFETCH(int, memory);
        QFETCH(NameAnswer, answer);
        QFETCH(QString, name);
        MemRig rig;
        rig.memories.recall();
        rig.select(3);
        changeSettings(rig.cam(), 7);
        rig.memories.selectprofile(memory);
        QCOMPARE(rig.cam().profile, memory);
        rig.dialogs->names.push_back(answer);
        rig.sink.take();
        rig.screen.refreshes.clear();
        rig.screen.pages.clear();
        test::StderrCapture err;

        rig.nameprofile();

        QCOMPARE(err.text(), QString());
        QCOMPARE(rig.dialogs->calls, QStringList{"name:1"});
        QVERIFY(!checkencoder);
        QCOMPARE(contents(paths().profileFile(memory)), QByteArray(settingsText(rig.cam()).c_str()));
        QCOMPARE(entries(paths().profilesDir()), QStringList({"Names", QStringLiteral("Profile%1").arg(memory)}));
        std::array<std::string, 7> stored{};
        readnames(paths().namesFile(), stored);
        for (int n = 1; n <= 7; ++n) {
            const QString want = n == memory ? name : QStringLiteral("Profile%1").arg(n);
            QCOMPARE(qs(rig.memories.names()[n - 1]), want);
            QCOMPARE(qs(stored[n - 1]), want);
        }
        // The autosave ran too, after the name was taken.
        QCOMPARE(contents(paths().autosaveFile(3)), QByteArray(settingsText(rig.cam()).c_str()));
        QVERIFY(std::find(rig.screen.refreshes.begin(), rig.screen.refreshes.end(),
                          std::make_pair(int(RefreshArea::ProfileNames), false)) != rig.screen.refreshes.end());
        QCOMPARE(rig.screen.pages, std::vector<int>{Page::CamerID});
        QVERIFY(rig.sink.take().isEmpty());
    }

    // Help mode, or no memory chosen: no dialog, no file.
    void saveMemoryRefused_data() {
        QTest::addColumn<bool>("help");
        QTest::addColumn<int>("memory");
        QTest::newRow("help mode") << true << 1;
        QTest::newRow("memory 0") << false << 0;
    }
    void saveMemoryRefused() {
        QFETCH(bool, help);
        QFETCH(int, memory);
        MemRig rig;
        rig.cam().profile = memory;
        infoflag = help;
        rig.nameprofile();
        rig.load();
        infoflag = false;
        QCOMPARE(rig.dialogs->calls, QStringList());
        QVERIFY(!exists(paths().profilesDir()) || entries(paths().profilesDir()).size() <= 1);
        QVERIFY(rig.screen.pages.empty());
        QVERIFY(rig.sink.take().isEmpty());
    }

    // Memory 4 saved from slot A (id 3, letter K), loaded into slot E: E takes
    // A's id, address, label and settings, stays slot 5, shows page 10 and is
    // pushed to A's address once the screen shows it.
    void loadMemoryFromAnotherSlot() {
        MemRig rig;
        rig.memories.recall();
        Camera& a = rig.record(1);
        a.id = 3;
        a.address = 0x83;
        a.labelnum = -12;
        a.labelchar = 'K';
        a.page = Page::Exposure;
        changeSettings(a, 4);
        rig.memories.selectprofile(4);
        rig.dialogs->names.push_back(accept("alpha"));
        rig.nameprofile();

        rig.select(5);
        Camera& e = rig.record(5);
        rig.memories.selectprofile(4);
        rig.sink.take();
        rig.screen.refreshes.clear();
        rig.screen.pages.clear();
        rig.screen.slotLabels.clear();
        int packetsAtRefresh = -1;
        QStringList seen;
        rig.screen.during = [&] {
            if (packetsAtRefresh < 0 && !rig.screen.refreshes.empty() && rig.screen.refreshes.back().first == 0) {
                seen = rig.sink.take();
                packetsAtRefresh = seen.size();
            }
        };
        test::StderrCapture err;

        rig.load();

        QCOMPARE(err.text(), QString());
        QCOMPARE(FIELDS(kv("id", c.id), kv("address", c.address), kv("labelnum", c.labelnum), kv("char", c.labelchar),
                        kv("edit", c.editlabelnum), kv("slot", c.slot), kv("page", c.page), kv("redgain", c.redgain),
                        kv("zoompos", c.zoompos))(e, rig.commands),
                 QString("id=3 address=131 labelnum=-12 char=75 edit=-12 slot=5 page=10 redgain=104 zoompos=4000"));
        QCOMPARE(settingsLines(e), settingsLines(a));
        // Slot A is untouched and nothing else was relabelled.
        QCOMPARE(a.slot, 1);
        QCOMPARE(a.page, int(Page::Exposure));
        QVERIFY(rig.screen.slotLabels.isEmpty());
        // Refreshed first, then pushed, then page 10.
        QCOMPARE(rig.screen.refreshes.front(), std::make_pair(0, false));
        QCOMPARE(packetsAtRefresh, 0);
        const QStringList pushed = rig.sink.take();
        QVERIFY(!pushed.isEmpty());
        for (const QString& p : pushed) QVERIFY2(p.startsWith("83 "), qPrintable(p));
        QCOMPARE(pushed, rig.onePush());
        QCOMPARE(rig.screen.pages, std::vector<int>{Page::CamerID});
    }

    // A memory that was never saved: one line, the record as it was but for
    // page 10, still pushed.
    void loadMissingMemory() {
        MemRig rig;
        rig.memories.recall();
        rig.select(2);
        changeSettings(rig.cam(), 2);
        const Camera before = rig.cam();
        rig.memories.selectprofile(6);
        rig.sink.take();
        test::StderrCapture err;
        rig.load();
        const QStringList lines = err.lines("kdx:");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(qs("kdx: memory " + paths().profileFile(6) + ": ")),
                 qPrintable(lines.first()));
        QCOMPARE(settingsLines(rig.cam()), settingsLines(before));
        QCOMPARE(rig.cam().slot, 2);
        QCOMPARE(rig.cam().page, int(Page::CamerID));
        const QStringList pushed = rig.sink.take();
        QCOMPARE(pushed, rig.onePush());
    }

    // ---- copy ----

    // Slot A selected with its own settings; the ticked slots get them,
    // keeping identity, label, page and slot; nothing is sent.
    void copy_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("autosaveBroken");
        QTest::newRow("only Cpy3") << 0x04 << false;
        QTest::newRow("Cpy2 ticked and unticked") << (0x02 ^ 0x02) << false;
        QTest::newRow("Cpy3 and Cpy7") << (0x04 | 0x40) << false;
        QTest::newRow("selected slot ticked too") << (0x01 | 0x10) << false;
        QTest::newRow("all") << 0x7f << false;
        QTest::newRow("autosave folder unwritable") << (0x04 | 0x20) << true;
    }
    void copy() {
        QFETCH(int, ticks);
        QFETCH(bool, autosaveBroken);
        MemRig rig;
        rig.memories.recall();
        rig.autosave();
        for (int n = 1; n <= 7; ++n) {
            changeSettings(rig.record(n), n);
            rig.record(n).page = Page::Exposure;
            rig.record(n).labelnum = 20 + n;
            rig.record(n).id = 8 - n;
            rig.record(n).address = 0x88 - n;
        }
        // Settings changed after the last autosave must be what is copied.
        changeSettings(rig.record(1), 42);
        if (autosaveBroken) breakFolder(paths().autosaveDir());
        std::array<Camera, 7> before{};
        for (int n = 1; n <= 7; ++n) before[n - 1] = rig.record(n);
        for (int n = 1; n <= 7; ++n)
            if (ticks & (1 << (n - 1))) rig.memories.toggleCopy(n);
        rig.sink.take();
        rig.screen.pages.clear();
        rig.screen.refreshes.clear();
        test::StderrCapture err;

        rig.copy();

        QCOMPARE(err.lines("kdx:").size(), autosaveBroken ? 1 : 0);
        QCOMPARE(rig.memories.copyTicks(), ticks);  // never cleared
        for (int n = 2; n <= 7; ++n) {
            const Camera& t = rig.record(n);
            const bool ticked = ticks & (1 << (n - 1));
            QCOMPARE(settingsLines(t), settingsLines(ticked ? rig.record(1) : before[n - 1]));
            QCOMPARE(identity(t), identity(before[n - 1]));
        }
        QCOMPARE(settingsLines(rig.record(1)), settingsLines(before[0]));
        QCOMPARE(rig.record(1).page, int(Page::CamerID));
        QCOMPARE(rig.screen.refreshes.back(), std::make_pair(0, false));
        QCOMPARE(rig.screen.pages, std::vector<int>{Page::CamerID});
        QVERIFY(rig.sink.take().isEmpty());
        // The autosave before the copy wrote the source's newest settings.
        if (!autosaveBroken) {
            Camera saved;
            QVERIFY(saved.readfile(paths().autosaveFile(1), kReadFull));
            QCOMPARE(settingsLines(saved), settingsLines(rig.record(1)));
        }
    }

    // ---- USB export ----

    // `folder` is what the folder chooser answers ("<media>" and "<home>"
    // stand for those folders, no value for Cancel); `written` the file
    // expected afterwards, relative to the media folder, or empty.
    void exportFile_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<NameAnswer>("answer");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("calls");

        QTest::newRow("cam into STICK") << "<media>/STICK" << true << accept("cam") << "STICK/cam.kdx" << 0
                                        << "export:<media> name:0";
        QTest::newRow("folder below the stick")
            << "<media>/STICK/shows" << true << accept("zz") << "STICK/shows/zz.kdx" << 0 << "export:<media> name:0";
        QTest::newRow("empty name") << "<media>/STICK" << true << accept("") << "" << 1 << "export:<media> name:0";
        QTest::newRow("media folder itself")
            << "<media>" << true << accept("cam") << "" << 1 << "export:<media> name:0";
        QTest::newRow("up out of the stick")
            << "<media>/STICK/.." << true << accept("cam") << "" << 1 << "export:<media> name:0";
        QTest::newRow("home folder") << "<home>" << true << accept("cam") << "" << 1 << "export:<media> name:0";
        QTest::newRow("stick pulled") << "<media>/GONE" << true << accept("cam") << "" << 1 << "export:<media> name:0";
        QTest::newRow("name cancelled") << "<media>/STICK" << true << cancelled() << "" << 0 << "export:<media> name:0";
        QTest::newRow("folder cancelled") << "" << false << accept("cam") << "" << 0 << "export:<media>";
    }
    void exportFile() {
        QFETCH(QString, folder);
        QFETCH(bool, answered);
        QFETCH(NameAnswer, answer);
        QFETCH(QString, written);
        QFETCH(int, reports);
        QFETCH(QString, calls);
        const QString media = qs(paths().media);
        const QString home = qs(paths().home);
        QVERIFY(QDir().mkpath(media + "/STICK/shows"));
        MemRig rig;
        rig.select(4);
        changeSettings(rig.cam(), 4);
        const QString chosen = QString(folder).replace("<media>", media).replace("<home>", home);
        rig.dialogs->exportFolders.push_back(answered ? std::optional<std::string>(chosen.toStdString())
                                                      : std::nullopt);
        rig.dialogs->names.push_back(answer);
        const auto filesBefore = [&] {
            QStringList all;
            QDirIterator it(media, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) all << it.next();
            QDirIterator h(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (h.hasNext()) all << h.next();
            return all;
        };
        QVERIFY(filesBefore().isEmpty());
        test::StderrCapture err;

        rig.usbsaveload(UsbTransfer::Export);

        QCOMPARE(rig.dialogs->calls.join(' '), QString(calls).replace("<media>", media));
        QVERIFY(!checkencoder);
        const QStringList lines = err.lines("kdx:");
        QCOMPARE(lines.size(), reports);
        for (const QString& l : lines) QVERIFY2(kReportLine.match(l).hasMatch(), qPrintable(l));
        if (written.isEmpty()) {
            QCOMPARE(filesBefore(), QStringList());
        } else {
            QCOMPARE(filesBefore(), QStringList{media + "/" + written});
            const QByteArray text = contents((media + "/" + written).toStdString());
            QCOMPARE(text.count('\n'), 56);
            QCOMPARE(text, QByteArray(settingsText(rig.cam()).c_str()));
        }
        QVERIFY(rig.sink.take().isEmpty());
    }

    // Without a media folder Qt would show the working folder: no dialog.
    void exportWithoutMediaFolder() {
        QDir(qs(paths().media)).removeRecursively();
        MemRig rig;
        rig.dialogs->exportFolders.push_back(std::string("/tmp"));
        rig.dialogs->names.push_back(accept("cam"));
        rig.usbsaveload(UsbTransfer::Export);
        QCOMPARE(rig.dialogs->calls, QStringList());
        QVERIFY(!exists(paths().media));
        QVERIFY(!checkencoder);
    }

    // A stick mounted read-only: nothing written, one line. Root would write
    // anyway, so the export runs in a child that gave root up.
    void exportToReadOnlyFolder() {
        const std::string top = QFileInfo(qs(paths().media)).path().toStdString();
        const std::string stick = paths().media + "/STICK";
        QVERIFY(QDir().mkpath(qs(stick)));
        for (const std::string& f : {top, paths().media}) QCOMPARE(::chmod(f.c_str(), 0755), 0);
        QCOMPARE(::chmod(stick.c_str(), 0555), 0);
        int out[2];
        QCOMPARE(::pipe(out), 0);
        std::fflush(stderr);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(out[0]);
            ::dup2(out[1], 2);
            if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            MemRig rig;
            rig.dialogs->exportFolders.push_back(stick);
            rig.dialogs->names.push_back(accept("cam"));
            rig.usbsaveload(UsbTransfer::Export);
            std::fflush(stderr);
            ::_exit(0);
        }
        ::close(out[1]);
        QByteArray said;
        char buffer[512];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, int(n));
        ::close(out[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        ::chmod(stick.c_str(), 0755);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QStringList lines = QString::fromLocal8Bit(said).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(qs("kdx: export " + stick + "/cam.kdx: ")), qPrintable(lines.first()));
        QVERIFY(lines.first().endsWith("Permission denied"));
        QCOMPARE(entries(stick), QStringList());
    }

    // ---- USB import ----

    // Cancelled or not, the pending label and id are applied and the camera
    // gets two full pushes at the applied address; an accepted file brings
    // settings only.
    void importFile_data() {
        QTest::addColumn<int>("choice");  // 0 cancel, 1 a settings file, 2 no media folder, 3 file gone
        QTest::addColumn<int>("reports");
        QTest::newRow("cancelled") << 0 << 0;
        QTest::newRow("settings file") << 1 << 0;
        QTest::newRow("no media folder") << 2 << 0;
        QTest::newRow("file vanished") << 3 << 1;
    }
    void importFile() {
        QFETCH(int, choice);
        QFETCH(int, reports);
        Camera other;
        changeSettings(other, 9);
        other.id = 6;
        other.address = 0x86;
        other.labelnum = 77;
        other.slot = 6;
        other.page = Page::Exposure;
        const std::string file = paths().media + "/STICK/other.kdx";
        QVERIFY(QDir().mkpath(qs(paths().media + "/STICK")));
        QVERIFY(other.writefile(file));
        if (choice == 2) QDir(qs(paths().media)).removeRecursively();
        MemRig rig;
        rig.select(2);
        changeSettings(rig.cam(), 2);
        rig.cam().page = Page::CamerID;
        rig.cam().editlabelnum = 12;
        rig.cam().editid = 4;
        const Camera before = rig.cam();
        if (choice == 1) rig.dialogs->importFiles.push_back(file);
        if (choice == 3) rig.dialogs->importFiles.push_back(paths().media + "/STICK/gone.kdx");
        rig.sink.take();
        rig.screen.refreshes.clear();
        test::StderrCapture err;

        rig.usbsaveload(UsbTransfer::Import);

        QCOMPARE(err.lines("kdx:").size(), reports);
        QCOMPARE(rig.dialogs->calls, choice == 2 ? QStringList() : QStringList{"import:" + qs(paths().media)});
        QVERIFY(!checkencoder);
        QCOMPARE(settingsLines(rig.cam()), settingsLines(choice == 1 ? other : before));
        QCOMPARE(identity(rig.cam()), QString("id=4 address=132 label=12 char=32 page=10 slot=2"));
        QCOMPARE(rig.screen.slotLabels, QStringList{"2:12"});
        QCOMPARE(rig.screen.refreshes.back(), std::make_pair(0, false));
        const QStringList line = rig.sink.take();
        const QStringList push = rig.onePush();
        QVERIFY(!push.isEmpty());
        for (const QString& p : push) QVERIFY2(p.startsWith("84 "), qPrintable(p));
        QCOMPARE(line, push + push);
    }

    // ---- while the disk is still writing ----

    // What the screen shows after a save, a copy and a load comes once the
    // files are done, not when the operation is handed over; a memory saved
    // and loaded before anything was written loads what was saved.
    void screenFollowsTheDisk() {
        MemRig rig;
        rig.memories.recall();
        rig.select(3);
        changeSettings(rig.cam(), 4);
        const Camera saved = rig.cam();
        rig.memories.selectprofile(4);
        rig.dialogs->names.push_back(accept("wide"));
        rig.completions.hold(rig.writer);
        rig.screen.pages.clear();
        rig.screen.refreshes.clear();
        rig.memories.nameprofile();
        QCOMPARE(rig.memories.names()[3], std::string("wide"));
        changeSettings(rig.cam(), 30);  // turned on after the save
        rig.memories.load();
        rig.memories.toggleCopy(5);
        rig.memories.copy();
        QVERIFY(rig.screen.pages.empty());
        QVERIFY(rig.screen.refreshes.empty());
        QVERIFY(!exists(paths().profileFile(4)));
        rig.sink.take();

        rig.completions.release();
        rig.settle();
        // Save: names, page 10; load: the whole screen, the push, page 10;
        // copy: the whole screen, page 10.
        const std::vector<int> pages{Page::CamerID, Page::CamerID, Page::CamerID};
        QCOMPARE(rig.screen.pages, pages);
        std::vector<int> refreshes;  // the push refreshes areas of its own
        for (const auto& r : rig.screen.refreshes)
            if (r.first == RefreshArea::ProfileNames || r.first == RefreshArea::Whole) refreshes.push_back(r.first);
        QCOMPARE(refreshes, (std::vector<int>{RefreshArea::ProfileNames, RefreshArea::Whole, RefreshArea::Whole}));
        QCOMPARE(settingsLines(rig.cam()), settingsLines(saved));
        QCOMPARE(settingsLines(rig.record(5)), settingsLines(saved));
        QCOMPARE(contents(paths().profileFile(4)), QByteArray(settingsText(saved).c_str()));
        const QStringList pushed = rig.sink.take();
        QCOMPARE(pushed, rig.onePush());
    }

    // An import that finishes after the operator chose another slot gives
    // its settings, label and push to the slot that asked, and leaves the
    // page and the screen to the slot now chosen.
    void importFinishesOnItsOwnSlot() {
        Camera other;
        changeSettings(other, 9);
        const std::string file = paths().media + "/STICK/other.kdx";
        QVERIFY(QDir().mkpath(qs(paths().media + "/STICK")));
        QVERIFY(other.writefile(file));
        MemRig rig;
        rig.select(2);
        rig.cam().editlabelnum = 12;
        rig.cam().editid = 4;
        const Camera fifth = rig.record(5);
        rig.dialogs->importFiles.push_back(file);
        rig.completions.hold(rig.writer);
        rig.memories.usbsaveload(UsbTransfer::Import);
        QCOMPARE(settingsLines(rig.record(2)), settingsLines(Camera()));
        rig.select(5);
        rig.sink.take();
        rig.screen.pages.clear();
        rig.screen.refreshes.clear();

        rig.completions.release();
        rig.settle();
        QCOMPARE(settingsLines(rig.record(2)), settingsLines(other));
        QCOMPARE(rig.record(2).id, 4);
        QCOMPARE(rig.screen.slotLabels.back(), QStringLiteral("2:12"));
        QCOMPARE(settingsLines(rig.record(5)), settingsLines(fifth));
        QCOMPARE(rig.cameraSlots.selected(), 5);
        QVERIFY(rig.screen.pages.empty());
        // The push refreshed areas with slot 2's values: the screen is slot 5's again.
        QCOMPARE(rig.screen.refreshes.back(), std::make_pair(int(RefreshArea::Whole), false));
        const QStringList line = rig.sink.take();
        QVERIFY(!line.isEmpty());
        for (const QString& p : line) QVERIFY2(p.startsWith("84 "), qPrintable(p));
    }

    // A stick pulled between the choice of its folder and the write: one
    // line, no file, and the screen does what it does after any export.
    void exportToAPulledStick() {
        const std::string stick = paths().media + "/STICK";
        QVERIFY(QDir().mkpath(qs(stick)));
        MemRig rig;
        rig.dialogs->exportFolders.push_back(stick);
        rig.dialogs->names.push_back(accept("cam"));
        rig.completions.hold(rig.writer);
        rig.memories.usbsaveload(UsbTransfer::Export);
        QVERIFY(QDir(qs(stick)).removeRecursively());
        test::StderrCapture err;
        rig.completions.release();
        rig.settle();
        QCOMPARE(err.lines("kdx:"), QStringList{qs("kdx: export " + stick + "/cam.kdx: No such file or directory")});
        QVERIFY(!exists(stick));
        QVERIFY(rig.screen.pages.empty());
        QVERIFY(rig.sink.take().isEmpty());
    }

    // The 30 s autosave firing again and again while a round still waits
    // for the disk queues no more than one write a file, and the files end
    // with the last records.
    void autosaveBehindASlowDiskStaysBounded() {
        MemRig rig;
        rig.memories.recall();
        rig.completions.hold(rig.writer);
        for (int round = 0; round < 50; ++round) {
            changeSettings(rig.record(1 + round % 7), round);
            rig.memories.autosave();
        }
        QCOMPARE(rig.writer.pending(), std::size_t(1 + 8));
        rig.completions.release();
        rig.settle();
        for (int n = 1; n <= 7; ++n)
            QCOMPARE(contents(paths().autosaveFile(n)), QByteArray(settingsText(rig.record(n)).c_str()));
    }

    // ---- knobs while a dialog is open ----

    // Turns made while a file or name dialog is open reach neither the set-up
    // page's label and id edits nor anything else once it is closed.
    void knobsInDialogsDoNothing_data() {
        QTest::addColumn<int>("operation");  // 0 import, 1 export, 2 save memory
        QTest::newRow("import") << 0;
        QTest::newRow("export") << 1;
        QTest::newRow("save memory") << 2;
    }
    void knobsInDialogsDoNothing() {
        QFETCH(int, operation);
        QVERIFY(QDir().mkpath(qs(paths().media + "/STICK")));
        QVERIFY(ensureFolders(paths()));
        FiddlingDialogs dialogs;
        MemRig rig(&dialogs);
        rig.cam().page = Page::CamerID;
        rig.cam().editlabelnum = 1;
        rig.cam().editid = 1;
        dialogs.exportFolders.push_back(paths().media + "/STICK");
        dialogs.names.push_back(accept("cam"));
        if (operation == 2)
            rig.nameprofile();
        else
            rig.usbsaveload(operation);
        QVERIFY(dialogs.heldDuringDialog);
        QVERIFY(!checkencoder);
        QCOMPARE(rig.dispatch.prev1, cur1.load());
        QCOMPARE(rig.dispatch.prev2, cur2.load());
        rig.cam().page = Page::CamerID;
        rig.sink.take();
        rig.screen.labelEdits.clear();
        rig.screen.idEdits.clear();
        rig.dispatch.updateval();
        QCOMPARE(rig.cam().editlabelnum, 1);
        QCOMPARE(rig.cam().editid, 1);
        QVERIFY(rig.screen.labelEdits.isEmpty());
        QVERIFY(rig.screen.idEdits.empty());
        QVERIFY(rig.sink.take().isEmpty());
        // The knobs work again afterwards.
        cur2 += 1;
        rig.dispatch.updateval();
        QCOMPARE(rig.cam().editid, 2);
    }
};

QTEST_GUILESS_MAIN(MemoriesTest)
#include "test_memories.moc"
