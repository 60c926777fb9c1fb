// Writing files that survive: atomic replace, failed writes that keep the old
// file, a writer killed at any moment, a write from a process whose first
// thread has ended (as the panel's has), and the folders made at start.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>
#include <cstring>
#include <random>

#include "camera/atomicfile.h"
#include "camera/camera.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "persist_records.h"

using namespace kdx;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
    return f.readAll();
}

std::string str(const QString& s) { return s.toStdString(); }

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(qPrintable(path), &st) == 0 ? st.st_ino : 0;
}

// ---- the panel's start-up in small: the first thread starts another and
// ends; the other writes once the first has gone.

const char kEndedMainOption[] = "--write-after-first-thread-ends";

struct EndedMain {
    pid_t leader;
    std::string path;
};

char leaderState(pid_t leader) {
    const std::string stat = "/proc/self/task/" + std::to_string(leader) + "/stat";
    char buffer[256] = {};
    const int fd = ::open(stat.c_str(), O_RDONLY);
    if (fd < 0) return '?';
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return '?';
    const char* close = std::strrchr(buffer, ')');
    return close != nullptr && close[1] == ' ' ? close[2] : '?';
}

void* writeOnceFirstThreadHasEnded(void* arg) {
    const EndedMain& job = *static_cast<EndedMain*>(arg);
    for (int i = 0; i < 500 && leaderState(job.leader) != 'Z'; ++i) ::usleep(10000);
    // The state the panel runs in: descriptors no longer resolve through
    // /proc/self/fd.
    char link[256];
    const bool procFdGone = ::readlink("/proc/self/fd/0", link, sizeof link) < 0;
    const bool wrote = testing::changedRecord().writefile(job.path);
    ::_exit((wrote ? 0 : 1) | (procFdGone ? 0 : 2));
}

int endFirstThreadThenWrite(const char* path) {
    static EndedMain job;
    job.leader = ::getpid();
    job.path = path;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, writeOnceFirstThreadHasEnded, &job) != 0) return 4;
    ::pthread_exit(nullptr);
}

}  // namespace

class TestFileWrites : public QObject {
    Q_OBJECT

private slots:
    void equalBytesAreNotWrittenAgain();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void readOnlyFolderKeepsOldFile();
    void temporaryPathIsNeverFollowed();
    void linkAtTargetIsReplaced_data();
    void linkAtTargetIsReplaced();
    void writeAfterFirstThreadEnded();
    void killedWriterLeavesOldOrNew_data();
    void killedWriterLeavesOldOrNew();
    void foldersMadeUnderHome_data();
    void foldersMadeUnderHome();

private:
    QTemporaryDir dir_;
};

// Unchanged bytes leave the very same file in place (no wear on the card);
// changed bytes replace it whole and leave no temporary file behind.
void TestFileWrites::equalBytesAreNotWrittenAgain() {
    const QString path = dir_.filePath("same/Cam1");
    QDir().mkpath(dir_.filePath("same"));
    std::string error;
    QVERIFY(writeFileAtomically(str(path), "first\n", &error));
    const ino_t first = inodeOf(path);
    QVERIFY(writeFileAtomically(str(path), "first\n", &error));
    QCOMPARE(inodeOf(path), first);
    QVERIFY(writeFileAtomically(str(path), "second, longer\n", &error));
    QVERIFY(inodeOf(path) != first);
    QCOMPARE(contents(path), QByteArray("second, longer\n"));
    QVERIFY(writeFileAtomically(str(path), "", &error));
    QCOMPARE(contents(path), QByteArray());
    QCOMPARE(entries(dir_.filePath("same")), QStringList{"Cam1"});
}

void TestFileWrites::failedWriteKeepsOldFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("target is a folder") << "folder"
                                        << "not a regular file";
    QTest::newRow("target is a pipe") << "pipe"
                                      << "not a regular file";
    QTest::newRow("missing folder") << "gone/Cam1"
                                    << "No such file or directory";
    QTest::newRow("folder is a file") << "Cam1/Cam2"
                                      << "Not a directory";
    QTest::newRow("empty path") << ""
                                << "No such file or directory";
}

void TestFileWrites::failedWriteKeepsOldFile() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QTemporaryDir local;
    QDir(local.path()).mkpath("folder/inside");
    QCOMPARE(::mkfifo(qPrintable(local.filePath("pipe")), 0600), 0);
    const QString old = local.filePath("Cam1");
    QVERIFY(writeFileAtomically(str(old), "old\n"));
    const QStringList before = entries(local.path());

    std::string error;
    const std::string path = target.isEmpty() ? std::string() : str(local.filePath(target));
    QVERIFY(!writeFileAtomically(path, "new\n", &error));
    QCOMPARE(QString::fromStdString(error), reason);
    QCOMPARE(contents(old), QByteArray("old\n"));
    QCOMPARE(entries(local.path()), before);
    QCOMPARE(entries(local.filePath("folder")), QStringList{"inside"});
    struct stat fifo {};
    QVERIFY(::stat(qPrintable(local.filePath("pipe")), &fifo) == 0 && S_ISFIFO(fifo.st_mode));
}

// A folder the panel may not write: the old file stays whole and readable.
// As root, permissions do not hold, so the write is tried by a child that
// has given up root first.
void TestFileWrites::readOnlyFolderKeepsOldFile() {
    QTemporaryDir local;
    QVERIFY(::chmod(qPrintable(local.path()), 0755) == 0);
    const QString folder = local.filePath("Autosave");
    QDir().mkpath(folder);
    const QString path = folder + "/Cam1";
    Camera old = testing::boundRecord(1);
    QVERIFY(old.writefile(str(path)));
    QVERIFY(::chmod(qPrintable(path), 0644) == 0);
    QVERIFY(::chmod(qPrintable(folder), 0555) == 0);

    int result[2];
    QCOMPARE(::pipe(result), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(result[0]);
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string error;
        const bool ok = testing::changedRecord().writefile(str(path), &error);
        const std::string report = (ok ? "written" : error);
        (void)!::write(result[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(result[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(result[0], buffer, sizeof buffer - 1);
    ::close(result[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(QByteArray(buffer, int(n)), QByteArray("Permission denied"));
    QCOMPARE(contents(path), QByteArray(settingsText(old).c_str()));
    QCOMPARE(entries(folder), QStringList{"Cam1"});
    ::chmod(qPrintable(folder), 0755);
}

// The temporary name is known in advance: a link planted there (or one left
// by a cut write) must be replaced, never written through.
void TestFileWrites::temporaryPathIsNeverFollowed() {
    QTemporaryDir local;
    const QString victim = local.filePath("victim");
    QVERIFY(writeFileAtomically(str(victim), "precious\n"));
    QVERIFY(QFile::link(victim, local.filePath(".Cam1.tmp")));
    QVERIFY(writeFileAtomically(str(local.filePath("Cam1")), "settings\n"));
    QCOMPARE(contents(victim), QByteArray("precious\n"));
    QCOMPARE(contents(local.filePath("Cam1")), QByteArray("settings\n"));
    QCOMPARE(entries(local.path()), (QStringList{"Cam1", "victim"}));
}

void TestFileWrites::linkAtTargetIsReplaced_data() {
    QTest::addColumn<QString>("pointsAt");  // "same", "other", "nothing" or "folder"
    QTest::newRow("a file with the very bytes") << "same";
    QTest::newRow("a file with other bytes") << "other";
    QTest::newRow("nothing (dangling)") << "nothing";
    QTest::newRow("a folder") << "folder";
}

// An export onto a stick whose file is a link (to the home folder's autosave,
// say): the stick must end up holding the settings, not the link, and the
// file the link pointed at stays as it was, even when its bytes are the ones
// wanted.
void TestFileWrites::linkAtTargetIsReplaced() {
    QFETCH(QString, pointsAt);
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const std::string wanted = settingsText(testing::changedRecord());
    const QString pointed = local.filePath("home-Cam1");
    QByteArray before;
    if (pointsAt == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(pointed));
    } else if (pointsAt != QLatin1String("nothing")) {
        before = pointsAt == QLatin1String("same") ? QByteArray(wanted.c_str()) : QByteArray("other\n");
        QVERIFY(writeFileAtomically(str(pointed), before.toStdString()));
    }
    const ino_t pointedInode = inodeOf(pointed);
    const QString target = local.filePath("own.kdx");
    QVERIFY(QFile::link(pointed, target));

    std::string error;
    QVERIFY2(writeFileAtomically(str(target), wanted, &error), error.c_str());
    struct stat st {};
    QCOMPARE(::lstat(qPrintable(target), &st), 0);
    QVERIFY2(S_ISREG(st.st_mode), "the link is still there");
    QCOMPARE(contents(target), QByteArray(wanted.c_str()));
    if (pointsAt == QLatin1String("folder")) {
        QVERIFY(QFileInfo(pointed).isDir());
        QVERIFY(entries(pointed).isEmpty());
    } else if (pointsAt == QLatin1String("nothing")) {
        QVERIFY(!QFileInfo::exists(pointed));
    } else {
        QCOMPARE(contents(pointed), before);
        QCOMPARE(inodeOf(pointed), pointedInode);
    }
    QCOMPARE(entries(local.path()), (QStringList{"home-Cam1", "own.kdx"}).mid(pointsAt == "nothing" ? 1 : 0));
}

// The panel's start-up ends its first thread; a write that went through
// /proc/self/fd would fail from then on.
void TestFileWrites::writeAfterFirstThreadEnded() {
    const QString path = dir_.filePath("ended-Cam1");
    // A fresh process, so that no test frame lies under the ended thread.
    const int status = QProcess::execute(QCoreApplication::applicationFilePath(), {kEndedMainOption, path});
    QVERIFY(status >= 0);
    QCOMPARE(status & 1, 0);
    if (status & 2) qInfo("this kernel still resolves /proc/self/fd after the first thread ended");
    QCOMPARE(contents(path), QByteArray(settingsText(testing::changedRecord()).c_str()));
}

void TestFileWrites::killedWriterLeavesOldOrNew_data() {
    QTest::addColumn<QByteArray>("one");
    QTest::addColumn<QByteArray>("other");
    Camera a = testing::boundRecord(1);
    Camera b = testing::changedRecord();
    QTest::newRow("settings files") << QByteArray(settingsText(a).c_str()) << QByteArray(settingsText(b).c_str());
    QTest::newRow("64 KiB and 40 KiB") << QByteArray(64 * 1024, 'a') << QByteArray(40 * 1024, 'b');
}

// A child rewrites the file in a loop with alternating contents; it is
// killed at a random moment of the loop. Whatever the moment, the file is one
// of the two contents whole, and a later write still works.
void TestFileWrites::killedWriterLeavesOldOrNew() {
    QFETCH(QByteArray, one);
    QFETCH(QByteArray, other);
    QTemporaryDir local;
    const QString path = local.filePath("Cam1");
    QVERIFY(writeFileAtomically(str(path), one.toStdString()));
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 3000);
    int sawOne = 0;
    int sawOther = 0;
    const int trials = 200;
    for (int trial = 0; trial < trials; ++trial) {
        int started[2];
        QCOMPARE(::pipe(started), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(started[0]);
            const std::string texts[2] = {other.toStdString(), one.toStdString()};
            for (unsigned long n = 0;; ++n) {
                writeFileAtomically(str(path), texts[n % 2]);
                if (n == 0) {
                    (void)!::write(started[1], "x", 1);
                    ::close(started[1]);
                }
            }
        }
        ::close(started[1]);
        char byte = 0;
        const ssize_t got = ::read(started[0], &byte, 1);
        ::close(started[0]);
        if (got == 1) ::usleep(static_cast<useconds_t>(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(got, ssize_t(1));
        QVERIFY(WIFSIGNALED(status));

        const QByteArray found = contents(path);
        if (found == one) {
            ++sawOne;
        } else if (found == other) {
            ++sawOther;
        } else {
            QFAIL(qPrintable(QStringLiteral("trial %1 (seed %2): the file holds %3 bytes, neither content whole")
                                 .arg(trial)
                                 .arg(seed)
                                 .arg(found.size())));
        }
    }
    // Both contents were seen, so the kills landed all over the loop.
    QVERIFY2(sawOne > 0 && sawOther > 0,
             qPrintable(QStringLiteral("seed %1: %2 / %3").arg(seed).arg(sawOne).arg(sawOther)));
    QVERIFY(writeFileAtomically(str(path), "after\n"));
    QCOMPARE(entries(local.path()), QStringList{"Cam1"});
}

void TestFileWrites::foldersMadeUnderHome_data() {
    QTest::addColumn<QStringList>("present");  // made before, relative to home
    QTest::addColumn<QString>("plainFile");    // a file where a folder belongs
    QTest::addColumn<bool>("homeExists");
    QTest::addColumn<QString>("failure");  // the error, home as "HOME"
    QTest::newRow("fresh home") << QStringList{} << QString() << true << QString();
    QTest::newRow("all there") << QStringList{"Autosave", "Profiles/Names"} << QString() << true << QString();
    QTest::newRow("only Profiles") << QStringList{"Profiles"} << QString() << true << QString();
    QTest::newRow("Autosave is a file") << QStringList{} << "Autosave" << true << "HOME/Autosave: not a folder";
    QTest::newRow("no home") << QStringList{} << QString() << false << "HOME/Autosave: No such file or directory";
}

void TestFileWrites::foldersMadeUnderHome() {
    QFETCH(QStringList, present);
    QFETCH(QString, plainFile);
    QFETCH(bool, homeExists);
    QFETCH(QString, failure);
    QTemporaryDir local;
    Paths p;
    p.home = str(local.filePath("home"));
    p.media = str(local.filePath("media"));
    if (homeExists) QDir().mkpath(local.filePath("home"));
    for (const QString& f : present) QDir().mkpath(local.filePath("home/" + f));
    if (!plainFile.isEmpty()) QVERIFY(writeFileAtomically(str(local.filePath("home/" + plainFile)), "x"));

    std::string error;
    const bool ok = ensureFolders(p, &error);
    QCOMPARE(ok, failure.isEmpty());
    if (!ok) QCOMPARE(QString::fromStdString(error), QString(failure).replace("HOME", local.filePath("home")));
    if (homeExists) {
        QCOMPARE(QFileInfo(local.filePath("home/Autosave")).isDir(), plainFile.isEmpty());
        QVERIFY(QFileInfo(local.filePath("home/Profiles/Names")).isDir());
    } else {
        QVERIFY(!QFileInfo::exists(local.filePath("home")));
    }
    QVERIFY(!QFileInfo::exists(local.filePath("media")));
    QCOMPARE(p.autosaveFile(3), p.home + "/Autosave/Cam3");
    QCOMPARE(p.profileFile(7), p.home + "/Profiles/Profile7");
    QCOMPARE(p.namesFile(), p.namesDir() + "/Names.kdx");
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kEndedMainOption) == 0) return endFirstThreadThenWrite(argv[2]);
    QCoreApplication app(argc, argv);
    TestFileWrites test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_filewrites.moc"
