// The file thread on its own: a file changed twice before its write starts is
// written once and every listener hears of it, a read sees every write handed
// over before it, failures come back with their reason, completions come in
// order, a flush is bounded and the end writes what is queued.
#include <QtTest>

#include <unistd.h>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "control/filewriter.h"
#include "support/postedcompletions.h"

using namespace kdx;

namespace {

std::string slurp(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<unreadable>");
}

// Everything the listeners heard, in order, as "path-tail:ok|reason:bytes".
struct Heard {
    std::vector<std::string> lines;
    FileWriter::Done listener(const std::string& who) {
        return onFile([this, who](const FileResult& r) {
            const std::string tail = r.path.substr(r.path.rfind('/') + 1);
            lines.push_back(who + " " + tail + ":" + (r.ok ? "ok" : r.error) + (r.bytes.empty() ? "" : ":" + r.bytes));
        });
    }
};

}  // namespace

class FileWriterTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    // Behind a job that has not finished, three writes of one file and one
    // of another: two jobs wait, the first file ends with the last bytes, and
    // each listener hears once.
    void coalescesWhatHasNotStarted() {
        test::PostedCompletions posted;
        FileWriter writer(posted.post());
        Heard heard;
        const FileWriter::Done autosave = heard.listener("autosave");
        posted.hold(writer);
        writer.write(path("Cam1"), "one", autosave);
        writer.write(path("Cam2"), "two", autosave);
        writer.write(path("Cam1"), "three", heard.listener("memory"));
        writer.write(path("Cam1"), "four", autosave);
        QCOMPARE(writer.pending(), std::size_t(3));
        posted.release();
        posted.settle(writer);
        QCOMPARE(slurp(path("Cam1")), std::string("four"));
        QCOMPARE(slurp(path("Cam2")), std::string("two"));
        const std::vector<std::string> expected{"autosave Cam1:ok", "memory Cam1:ok", "autosave Cam2:ok"};
        QCOMPARE(heard.lines, expected);
    }

    // A read queued between two writes of its file sees the first, never the
    // second: the later write is not folded into the one before the read.
    void readSeesTheWritesBeforeIt() {
        test::PostedCompletions posted;
        FileWriter writer(posted.post());
        Heard heard;
        posted.hold(writer);
        writer.write(path("Profile3"), "saved");
        writer.read(path("Profile3"), 100, heard.listener("load"));
        writer.write(path("Profile3"), "saved again");
        writer.read(path("Profile3"), 100, heard.listener("load"));
        QCOMPARE(writer.pending(), std::size_t(5));
        posted.release();
        posted.settle(writer);
        const std::vector<std::string> expected{"load Profile3:ok:saved", "load Profile3:ok:saved again"};
        QCOMPARE(heard.lines, expected);
    }

    // A failure comes back with its reason and leaves nothing behind; what
    // follows still runs, and `then` comes after the completions before it.
    void failuresAndOrder() {
        test::PostedCompletions posted;
        FileWriter writer(posted.post());
        Heard heard;
        writer.write(dir_->path().toStdString() + "/pulled/cam.kdx", "x", heard.listener("export"));
        writer.read(dir_->path().toStdString(), 100, heard.listener("import"));
        writer.read(path("missing"), 100, heard.listener("import"));
        writer.write(path("Cam1"), "one", heard.listener("autosave"));
        writer.then([&] { heard.lines.push_back("then"); });
        posted.settle(writer);
        const std::vector<std::string> expected{
            "export cam.kdx:No such file or directory",
            "import " + dir_->path().toStdString().substr(dir_->path().toStdString().rfind('/') + 1) +
                ":not a regular file",
            "import missing:No such file or directory", "autosave Cam1:ok", "then"};
        QCOMPARE(heard.lines, expected);
        QVERIFY(!QFileInfo::exists(dir_->path() + "/pulled"));
    }

    // A flush waits at most its bound; the end of the writer writes whatever
    // is still queued.
    void flushIsBoundedAndTheEndWritesEverything() {
        test::PostedCompletions posted;
        {
            FileWriter writer(posted.post());
            posted.hold(writer);
            writer.write(path("Cam1"), "one");
            QVERIFY(!writer.flush(std::chrono::milliseconds(50)));
            posted.release();
            QVERIFY(writer.flush(std::chrono::seconds(60)));
            for (int n = 0; n < 20; ++n) writer.write(path("File" + std::to_string(n)), std::to_string(n));
        }
        for (int n = 0; n < 20; ++n) QCOMPARE(slurp(path("File" + std::to_string(n))), std::to_string(n));
        QCOMPARE(slurp(path("Cam1")), std::string("one"));
    }

private:
    std::string path(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_GUILESS_MAIN(FileWriterTest)
#include "test_filewriter.moc"
