// kdx-monitor as installers run it: on standard input, on a recorded file and
// on a pseudo-terminal the panel writes to; one line per packet, damage
// flagged, and a clear word when it cannot read.
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "support/ptyline.h"

using kdx::test::Bytes;
using kdx::test::hex;

namespace {

QString monitor() { return QProcessEnvironment::systemEnvironment().value(QStringLiteral("KDX_MONITOR")); }

// The packet lines without their time stamps ("12:00:01.250  ").
QStringList packetLines(const QByteArray& out) {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    QStringList lines;
    for (const QString& line : QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!stamp.match(line).hasMatch()) return {QStringLiteral("no time stamp: ") + line};
        lines << line.mid(14);
    }
    return lines;
}

QByteArray bytesOf(const char* text) {
    const Bytes b = hex(text);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

const char* const kStream =
    "83 01 04 43 00 00 08 03 FF 81 01 04 4B 00 00 00 81 01 04 35 05 FF 87 01 06 01 0C 03 03 01 FF 82 01";
const QStringList kLines{"cam 3  red gain 131", "cam 1  ?  81 01 04 4B 00 00 00  ! no terminator",
                         "cam 1  white balance manual", "cam 7  tilt up speed 3 (pan 12)",
                         "cam 2  ?  82 01  ! no terminator"};

}  // namespace

class MonitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!monitor().isEmpty(), "KDX_MONITOR names the tool"); }

    void recordedStream_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("standard input") << false;
        QTest::newRow("file") << true;
    }

    void recordedStream() {
        QFETCH(bool, fromFile);
        QTemporaryDir dir;
        QProcess p;
        if (fromFile) {
            QFile f(dir.filePath(QStringLiteral("capture.bin")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytesOf(kStream));
            f.close();
            p.start(monitor(), {f.fileName()});
        } else {
            p.start(monitor(), QStringList());
            QVERIFY(p.waitForStarted());
            p.write(bytesOf(kStream));
            p.closeWriteChannel();
        }
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(packetLines(p.readAllStandardOutput()), kLines);
        QVERIFY(p.readAllStandardError().contains("5 packets, 2 flagged"));
    }

    // The simulation's case: the panel writes to the master side, the monitor
    // reads the terminal; packets show as they come, and the monitor ends
    // when the panel's side closes.
    void pseudoTerminal() {
        auto line = std::make_unique<kdx::test::PtyLine>();
        // The monitor must not inherit the panel's side of the line, or it
        // would keep it open itself.
        fcntl(line->masterFd(), F_SETFD, FD_CLOEXEC);
        QProcess p;
        p.start(monitor(), {QString::fromStdString(line->slavePath())});
        QVERIFY(p.waitForStarted());

        const QByteArray first = bytesOf("84 01 04 38 02 FF");
        QCOMPARE(::write(line->masterFd(), first.constData(), first.size()), ssize_t(first.size()));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains('\n'), 10000);
        QCOMPARE(packetLines(out), QStringList{"cam 4  auto focus"});

        // Bytes that a cooked terminal would eat or change (0x03, 0x11, 0x0D)
        // must arrive as they are.
        const QByteArray second = bytesOf("81 01 06 06 11 FF 81 01 04 48 00 03 0D 0D FF");
        QCOMPARE(::write(line->masterFd(), second.constData(), second.size()), ssize_t(second.size()));
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).count('\n') == 3, 10000);
        line.reset();
        QVERIFY(p.waitForFinished(10000));
        out += p.readAllStandardOutput();
        QCOMPARE(packetLines(out), (QStringList{"cam 4  auto focus", "cam 1  menu up", "cam 1  focus position 989"}));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardError().contains("the line closed"));
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing path") << QStringList{"/nonexistent/tty"} << 1
                                      << "kdx-monitor: /nonexistent/tty: No such file or directory";
        QTest::newRow("empty path") << QStringList{""} << 2 << "kdx-monitor: '': the path is empty";
        QTest::newRow("unknown option") << QStringList{"--baud"} << 2 << "kdx-monitor: unknown option --baud";
        QTest::newRow("two paths") << QStringList{"a", "b"} << 2 << "kdx-monitor: one PATH at most";
    }

    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(monitor(), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), status);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.startsWith(message), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(MonitorTest)
#include "test_monitor.moc"
