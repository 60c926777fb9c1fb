// The memory, copy and USB buttons of the real window, the start-up from
// autosave files, and the real name and file dialogs the window opens.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>
#include <string>

#include "camera/fields.h"
#include "camera/namerules.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "control/knobs.h"
#include "control/memories.h"
#include "support/memoryfiles.h"
#include "support/panelfixture.h"
#include "support/scripteddialogs.h"
#include "support/stderrcapture.h"
#include "ui/namer.h"

using namespace kdx;
using kdx::test::accept;
using kdx::test::cancelled;
using kdx::test::changeSettings;
using kdx::test::contents;
using kdx::test::qs;
using kdx::test::settingsLines;

namespace {

// Every file below the home folder, by path relative to it.
QMap<QString, QByteArray> homeFiles() {
    QMap<QString, QByteArray> out;
    const QDir home(qs(paths().home));
    QDirIterator it(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(home.relativeFilePath(path), contents(path.toStdString()));
    }
    return out;
}

// Puts files taken with homeFiles() into the (new) home folder: a restart.
void restoreHome(const QMap<QString, QByteArray>& files) {
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = qs(paths().home) + "/" + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(it.value());
    }
}

void click(test::WindowRig& rig, const char* name) {
    QAbstractButton* button = rig.find<QAbstractButton>(name);
    QVERIFY2(button != nullptr, name);
    button->click();
    test::settleFiles(*rig.window);
}

// The page the operator went to, remembered by the selected camera.
void showAndRemember(test::WindowRig& rig, int page) {
    rig.window->cameraSlots().setcamera().page = page;
    rig.window->showPage(page);
}

int shownPage(test::WindowRig& rig) { return rig.find<QStackedWidget>("stackedWidget")->currentIndex(); }

// Runs `handle` on the modal dialog once it is open (the caller then runs
// the operation that opens it). A dialog `handle` leaves open, or one of the
// wrong kind, is rejected so that a failing test cannot hang.
void onModal(const std::function<void(QWidget*)>& handle) {
    QTimer::singleShot(0, [handle] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal != nullptr);
        handle(modal);
        if (QApplication::activeModalWidget() == modal)
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
}

// A file chooser that turns both knobs while it is open.
class FiddlingDialogs : public test::ScriptedDialogs {
public:
    std::optional<std::string> chooseImportFile(const std::string& start) override {
        cur1 += 2;
        cur2 += 3;
        return ScriptedDialogs::chooseImportFile(start);
    }
};

}  // namespace

class MemoriesWindowTest : public QObject {
    Q_OBJECT

private slots:
    // ---- start-up ----

    void firstStart() {
        test::WindowRig rig;
        QCOMPARE(QDir(qs(paths().autosaveDir())).entryList(QDir::Files), QStringList());
        QVERIFY(QFileInfo(qs(paths().namesDir())).isDir());
        for (int n = 1; n <= 7; ++n) {
            const QByteArray name = "Camera" + QByteArray(1, char('A' + n - 1));
            QCOMPARE(rig.find<QPushButton>(name.constData())->text(), QString::number(n));
        }
        rig.window->autosave();
        test::settleFiles(*rig.window);
        for (int n = 1; n <= 7; ++n) QCOMPARE(contents(paths().autosaveFile(n)).count('\n'), 56);
    }

    // The wiring of the start-up: the files reach the camera buttons and the
    // copy boxes, and the window shows slot 1's remembered page. What recall
    // makes of each file is test_memories' restart.
    void restartFromFiles() {
        test::WindowRig rig([] {
            QDir().mkpath(qs(paths().autosaveDir()));
            CameraSlots table;
            for (int n : {1, 3}) {
                Camera c;
                table.initcamera(&c, n);
                if (n == 1) {
                    c.labelnum = -18;
                    c.labelchar = 'Q';
                    c.page = Page::Exposure;
                } else {
                    c.labelnum = 33;
                }
                QVERIFY(c.writefile(paths().autosaveFile(n)));
            }
        });
        const std::pair<const char*, const char*> shown[] = {
            {"CameraA", "Q"}, {"CameraC", "33"}, {"Cpy3", "Cam 33"}, {"CameraE", "5"}, {"Cpy5", "Cam 5"}};
        for (const auto& [widget, text] : shown) QCOMPARE(rig.find<QAbstractButton>(widget)->text(), QString(text));
        QCOMPARE(rig.window->cameraSlots().selected(), 1);
        QCOMPARE(shownPage(rig), int(Page::Exposure));
    }

    // ---- user memories ----

    // Memory 2 saved with the name dialog cancelled, memory 5 with an empty
    // name, memory 3 as "cam": after a restart the fourteen buttons show it.
    void memoryNamesAfterRestart() {
        QMap<QString, QByteArray> saved;
        QByteArray profile2;
        {
            test::WindowRig rig;
            test::ScriptedDialogs scripted;
            rig.window->setDialogs(&scripted);
            changeSettings(*camA, 5);
            scripted.names = {cancelled(), accept(""), accept("cam")};
            click(rig, "SaveP2");
            click(rig, "BtLocal");
            QCOMPARE(shownPage(rig), int(Page::CamerID));
            click(rig, "SaveP5");
            click(rig, "BtLocal");
            click(rig, "SaveP3");
            click(rig, "BtLocal");
            QCOMPARE(scripted.calls, QStringList({"name:1", "name:1", "name:1"}));
            QCOMPARE(rig.find<QRadioButton>("SaveP3")->text(), QString("cam"));
            QCOMPARE(rig.find<QRadioButton>("LoadP5")->text(), QString());
            QVERIFY(rig.find<QRadioButton>("SaveP3")->isChecked());
            QVERIFY(rig.find<QRadioButton>("LoadP3")->isChecked());
            profile2 = QByteArray(settingsText(*camA).c_str());
            QCOMPARE(contents(paths().profileFile(2)), profile2);
            saved = homeFiles();
            rig.window->setDialogs(nullptr);
        }
        test::WindowRig rig([&] { restoreHome(saved); });
        const QStringList want{"Profile1", "Profile2", "cam", "Profile4", "", "Profile6", "Profile7"};
        for (int n = 1; n <= 7; ++n) {
            QCOMPARE(rig.find<QRadioButton>(qPrintable(QStringLiteral("SaveP%1").arg(n)))->text(), want.at(n - 1));
            QCOMPARE(rig.find<QRadioButton>(qPrintable(QStringLiteral("LoadP%1").arg(n)))->text(), want.at(n - 1));
        }
        // Every slot starts with memory 1 chosen, and that is what is checked.
        QVERIFY(rig.find<QRadioButton>("SaveP1")->isChecked());
        QCOMPARE(contents(paths().profileFile(2)), profile2);
    }

    // Slot A's memory loaded into slot E: E shows A's label, A's button is
    // not relabelled, page 10 is shown, the push goes to A's address.
    void memoryOfAIntoE() {
        test::WindowRig rig;
        test::ScriptedDialogs scripted;
        rig.window->setDialogs(&scripted);
        camA->id = 3;
        camA->address = 0x83;
        camA->labelnum = -12;
        camA->labelchar = 'K';
        changeSettings(*camA, 8);
        scripted.names = {accept("alpha")};
        click(rig, "SaveP4");
        click(rig, "BtLocal");
        // A's label changes after the memory was saved.
        camA->labelnum = 8;
        rig.window->updateui(0, false);
        QCOMPARE(rig.find<QPushButton>("CameraA")->text(), QString("8"));

        click(rig, "CameraE");
        QCOMPARE(rig.window->cameraSlots().selected(), 5);
        // Slot E has its own memory chosen (1), and the buttons say so.
        QVERIFY(rig.find<QRadioButton>("SaveP1")->isChecked());
        QVERIFY(rig.find<QRadioButton>("LoadP1")->isChecked());
        click(rig, "LoadP4");
        rig.line.take();
        click(rig, "Load");

        QCOMPARE(rig.find<QPushButton>("CameraE")->text(), QString("K"));
        QCOMPARE(rig.find<QCheckBox>("Cpy5")->text(), QString("Cam K"));
        const char* others[] = {"CameraA", "CameraB", "CameraC", "CameraD", "CameraF", "CameraG"};
        const QStringList want{"8", "2", "3", "4", "6", "7"};
        for (int i = 0; i < 6; ++i) QCOMPARE(rig.find<QPushButton>(others[i])->text(), want.at(i));
        QCOMPARE(camE->slot, 5);
        QCOMPARE(camE->id, 3);
        QCOMPARE(camE->redgain, 108);
        QCOMPARE(camE->page, int(Page::CamerID));
        QCOMPARE(shownPage(rig), int(Page::CamerID));
        QVERIFY(rig.find<QRadioButton>("LoadP4")->isChecked());
        const QStringList line = test::written(rig.line);
        QVERIFY(!line.isEmpty());
        for (const QString& p : line) QVERIFY2(p.startsWith("83 "), qPrintable(p));
        rig.window->setDialogs(nullptr);
    }

    // ---- copy ----

    void copyBoxes_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("autosaveBroken");
        QTest::newRow("only Cpy3") << QStringList{"Cpy3"} << 0x04 << false;
        QTest::newRow("Cpy2 twice") << QStringList{"Cpy2", "Cpy2"} << 0 << false;
        QTest::newRow("Cpy3 and Cpy7") << QStringList{"Cpy7", "Cpy3"} << 0x44 << false;
        QTest::newRow("autosave folder unwritable") << QStringList{"Cpy3"} << 0x04 << true;
    }
    void copyBoxes() {
        QFETCH(QStringList, clicks);
        QFETCH(int, ticks);
        QFETCH(bool, autosaveBroken);
        test::WindowRig rig;
        Camera* const records[7] = {camA, camB, camC, camD, camE, camF, camG};
        for (int n = 1; n <= 7; ++n) changeSettings(*records[n - 1], n);
        rig.window->autosave();
        test::settleFiles(*rig.window);
        changeSettings(*camA, 20);  // newer than the autosave files
        if (autosaveBroken) {
            QDir(qs(paths().autosaveDir())).removeRecursively();
            QFile f(qs(paths().autosaveDir()));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Camera before[7];
        for (int n = 1; n <= 7; ++n) before[n - 1] = *records[n - 1];
        showAndRemember(rig, Page::MigrateSettings);
        for (const QString& name : clicks) click(rig, qPrintable(name));
        QCOMPARE(rig.window->memories().copyTicks(), ticks);
        rig.line.take();
        test::StderrCapture err;
        click(rig, "Copy");
        QCOMPARE(err.lines("kdx:").size(), autosaveBroken ? 1 : 0);
        for (int n = 2; n <= 7; ++n) {
            const bool ticked = ticks & (1 << (n - 1));
            QCOMPARE(settingsLines(*records[n - 1]), settingsLines(ticked ? *camA : before[n - 1]));
            QCOMPARE(records[n - 1]->labelnum, n);
            QCOMPARE(records[n - 1]->slot, n);
        }
        QCOMPARE(settingsLines(*camA), settingsLines(before[0]));
        QCOMPARE(camA->page, int(Page::CamerID));
        QCOMPARE(shownPage(rig), int(Page::CamerID));
        QVERIFY(test::written(rig.line).isEmpty());
    }

    // ---- USB ----

    void exportThroughButton() {
        test::WindowRig rig;
        test::ScriptedDialogs scripted;
        rig.window->setDialogs(&scripted);
        const std::string stick = paths().media + "/STICK";
        QVERIFY(QDir().mkpath(qs(stick)));
        changeSettings(*camA, 3);
        scripted.exportFolders.push_back(stick);
        scripted.names = {accept("cam")};
        click(rig, "BtSave");
        QCOMPARE(scripted.calls, QStringList({"export:" + qs(paths().media), "name:0"}));
        const QByteArray text = contents(stick + "/cam.kdx");
        QCOMPARE(text.count('\n'), 56);
        QCOMPARE(text, QByteArray(settingsText(*camA).c_str()));
        rig.window->setDialogs(nullptr);
    }

    // A cancelled import still applies the pending label and id and pushes
    // twice; knobs turned while the chooser was open change nothing.
    void cancelledImportPushesTwice() {
        test::WindowRig rig;
        FiddlingDialogs scripted;
        rig.window->setDialogs(&scripted);
        showAndRemember(rig, Page::CamerID);
        camA->editlabelnum = 12;
        camA->editid = 4;
        rig.line.take();
        click(rig, "BtLoadUSB");
        QCOMPARE(scripted.calls, QStringList{"import:" + qs(paths().media)});
        QCOMPARE(rig.find<QPushButton>("CameraA")->text(), QString("12"));
        QCOMPARE(camA->id, 4);
        const QStringList line = test::written(rig.line);
        rig.window->commands().block485();
        const QStringList push = test::written(rig.line);
        QVERIFY(!push.isEmpty());
        for (const QString& p : push) QVERIFY2(p.startsWith("84 "), qPrintable(p));
        QCOMPARE(line, push + push);
        // The turns made meanwhile are gone.
        rig.window->updateval();
        QCOMPARE(camA->editlabelnum, 12);
        QCOMPARE(camA->editid, 4);
        QVERIFY(test::written(rig.line).isEmpty());
        rig.window->setDialogs(nullptr);
    }

    // ---- the real dialogs ----

    // Save memory 3 through the real name dialog: it opens on its profile
    // page with the knobs held off and starts from the counters as they are;
    // two letters later Accept names the memory and the knobs are resynced.
    void realNameDialog() {
        test::WindowRig rig;
        showAndRemember(rig, Page::CamerID);
        camA->editlabelnum = 1;
        camA->editid = 1;
        cur1 = 40;
        cur2 = -9;
        rig.window->updateval();
        click(rig, "SaveP3");
        const int label = camA->editlabelnum;
        const int id = camA->editid;
        bool held = false;
        int page = -1;
        QString shown;
        onModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<namer*>(modal);
            QVERIFY(dialog != nullptr);
            held = checkencoder;
            page = dialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex();
            dialog->flasher();  // no cursor block in the text read below
            cur1 += 1;          // "a"
            dialog->potchecker();
            cur1 += 2;  // "c"
            dialog->potchecker();
            cur2 += 1;
            dialog->potchecker();
            cur1 += 1;  // "a"
            dialog->potchecker();
            cur2 += 20;  // flung past the end, then back
            dialog->potchecker();
            cur2 -= 13;
            dialog->potchecker();
            cur1 += 1;  // at position 1: "b"
            dialog->potchecker();
            shown = dialog->findChild<QLabel*>("profilename")->text();
            dialog->findChild<QPushButton*>("AcceptP")->click();
        });
        click(rig, "BtLocal");
        QVERIFY(held);
        QCOMPARE(page, 1);
        QCOMPARE(shown, QString("cb"));
        QCOMPARE(rig.window->profileName(3), QString("cb"));
        QCOMPARE(rig.find<QRadioButton>("SaveP3")->text(), QString("cb"));
        QCOMPARE(contents(paths().profileFile(3)), QByteArray(settingsText(*camA).c_str()));
        QVERIFY(!checkencoder);
        QCOMPARE(shownPage(rig), int(Page::CamerID));
        // The dialog's turns do not reach the set-up page afterwards.
        rig.window->updateval();
        QCOMPARE(camA->editlabelnum, label);
        QCOMPARE(camA->editid, id);
    }

    // Export through the real choosers: the "Save" folder chooser as the
    // panel needs it, then the name dialog on its file page.
    void realExportDialogs() {
        test::WindowRig rig;
        const QString stick = qs(paths().media) + "/STICK";
        QVERIFY(QDir().mkpath(stick));
        bool sawChooser = false;
        bool sawNamer = false;
        onModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            QVERIFY(chooser != nullptr);
            sawChooser = true;
            QCOMPARE(chooser->windowTitle(), QString("Save"));
            QVERIFY(chooser->testOption(QFileDialog::DontUseNativeDialog));
            QVERIFY(chooser->testOption(QFileDialog::ShowDirsOnly));
            QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
            QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(chooser->viewMode(), QFileDialog::List);
            QCOMPARE(chooser->directory().absolutePath(), QDir(qs(paths().media)).absolutePath());
            QVERIFY(chooser->windowState() & Qt::WindowFullScreen);
            onModal([&](QWidget* next) {
                auto* dialog = qobject_cast<namer*>(next);
                QVERIFY(dialog != nullptr);
                sawNamer = true;
                QVERIFY(checkencoder);
                QCOMPARE(dialog->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 0);
                // The cursor flashes for 100 ms a second: a slow machine (an
                // emulator) may find it shown, so wait for it to go out.
                QTRY_COMPARE(dialog->findChild<QLabel*>("filename")->text(), QString(".kdx"));
                cur1 += 1;
                dialog->potchecker();
                dialog->findChild<QPushButton*>("Accept")->click();
            });
            chooser->selectFile(stick);
            static_cast<QDialog*>(chooser)->accept();  // Qt's own accept checks the folder
        });
        click(rig, "BtSave");
        QVERIFY(sawChooser);
        QVERIFY(sawNamer);
        QVERIFY(!checkencoder);
        QCOMPARE(contents((stick + "/a.kdx").toStdString()).count('\n'), 56);
    }

    // The "Open" chooser: any file, "(*.kdx)", list view, the media folder;
    // cancelled, it still pushes twice.
    void realImportChooser() {
        test::WindowRig rig;
        bool saw = false;
        onModal([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            QVERIFY(chooser != nullptr);
            saw = true;
            QCOMPARE(chooser->windowTitle(), QString("Open"));
            QVERIFY(chooser->testOption(QFileDialog::DontUseNativeDialog));
            QCOMPARE(chooser->fileMode(), QFileDialog::AnyFile);
            QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptOpen);
            QCOMPARE(chooser->nameFilters(), QStringList{"(*.kdx)"});
            QCOMPARE(chooser->viewMode(), QFileDialog::List);
            QCOMPARE(chooser->directory().absolutePath(), QDir(qs(paths().media)).absolutePath());
            QVERIFY(chooser->windowState() & Qt::WindowFullScreen);
            QVERIFY(checkencoder);
            chooser->reject();
        });
        rig.line.take();
        click(rig, "BtLoadUSB");
        QVERIFY(saw);
        QVERIFY(!checkencoder);
        const QStringList line = test::written(rig.line);
        rig.window->commands().block485();
        const QStringList push = test::written(rig.line);
        QCOMPARE(line, push + push);
    }
};

QTEST_MAIN(MemoriesWindowTest)
#include "test_memories_window.moc"
