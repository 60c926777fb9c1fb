// The Debian package for the Pi: built with CPack from this build tree, it
// holds the programs, their manual pages, the kiosk's unit, user and udev rule
// where the system looks for them, is labelled with the architecture its
// programs are built for, its maintainer scripts keep to their arguments, and
// systemd and lintian accept it. Skips cleanly on a machine without the Debian
// tools.
#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result run(const QString& program, const QStringList& args,
           const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    Result r;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Debian's name for the architecture of an ELF program, from its header: the
// class, the machine and, for 32-bit ARM, the float ABI. Empty when unknown.
QString debianArchitecture(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray h = f.read(64);
    if (h.size() < 40 ||
        !h.startsWith("\x7f"
                      "ELF") ||
        h[5] != 1)
        return QString();  // little-endian only
    const int bits = h[4] == 2 ? 64 : 32;
    const int machine = quint8(h[18]) | quint8(h[19]) << 8;
    const quint32 flags = quint8(h[36]) | quint8(h[37]) << 8 | quint8(h[38]) << 16 | quint32(quint8(h[39])) << 24;
    if (bits == 64 && machine == 0x3E) return QStringLiteral("amd64");
    if (bits == 64 && machine == 0xB7) return QStringLiteral("arm64");
    if (bits == 32 && machine == 0x03) return QStringLiteral("i386");
    if (bits == 32 && machine == 0x28) return QLatin1String(flags & 0x400 ? "armhf" : "armel");
    return QString();
}

}  // namespace

class PackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileList();
    void control();
    void architecture();
    void maintainerScripts_data();
    void maintainerScripts();
    void unitFile();
    void loginPromptAfterAStop_data();
    void loginPromptAfterAStop();
    void lintian();

private:
    QTemporaryDir dir_;
    QString deb_;
    QString root_;     // the package unpacked
    QString control_;  // its control area
};

void PackageTest::initTestCase() {
    const QString config = qEnvironmentVariable("KDX_CPACK_CONFIG");
    if (config.isEmpty() || !QFile::exists(config)) QSKIP("no CPack configuration in this build tree");
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    QVERIFY(dir_.isValid());
    const Result built = run(QStringLiteral("cpack"), {QStringLiteral("--config"), config, QStringLiteral("-B"),
                                                       dir_.path() + QStringLiteral("/out")});
    QVERIFY2(built.status == 0, qPrintable(built.out + built.err));
    const QStringList debs = QDir(dir_.path() + QStringLiteral("/out")).entryList({QStringLiteral("kdx_*.deb")});
    QCOMPARE(debs.size(), 1);
    QVERIFY2(debs.first().startsWith(QStringLiteral("kdx_1.08_")), qPrintable(debs.first()));
    deb_ = dir_.path() + QStringLiteral("/out/") + debs.first();
    root_ = dir_.path() + QStringLiteral("/root");
    const Result unpacked = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_});
    QVERIFY2(unpacked.status == 0, qPrintable(unpacked.err));
    control_ = dir_.path() + QStringLiteral("/control");
    const Result extracted = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb_, control_});
    QVERIFY2(extracted.status == 0, qPrintable(extracted.err));
}

// Exactly these files, the programs executable, nothing under /usr/local or
// from the build tree.
void PackageTest::fileList() {
    const Result listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb_});
    QCOMPARE(listed.status, 0);
    QStringList files;
    QStringList programModes;
    for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char(' '), -1);
        if (path.endsWith(QLatin1Char('/'))) continue;  // folders
        files << path;
        if (path.startsWith(QLatin1String("./usr/bin/")) || path.startsWith(QLatin1String("./usr/libexec/")))
            programModes << line.left(10);
    }
    files.sort();
    const QStringList expected{
        "./etc/default/kdx",
        "./etc/kdx/cameras",
        "./etc/kdx/tally",
        "./usr/bin/kdx",
        "./usr/bin/kdx-monitor",
        "./usr/bin/kdx-tally",
        "./usr/lib/systemd/system/kdx.service",
        "./usr/lib/sysusers.d/kdx.conf",
        "./usr/lib/tmpfiles.d/kdx.conf",
        "./usr/lib/udev/rules.d/60-kdx.rules",
        "./usr/libexec/kdx/tty1-login",
        "./usr/share/doc/kdx/README.md",
        "./usr/share/doc/kdx/changelog.gz",
        "./usr/share/doc/kdx/copyright",
        "./usr/share/man/man1/kdx-monitor.1.gz",
        "./usr/share/man/man1/kdx-tally.1.gz",
        "./usr/share/man/man1/kdx.1.gz",
    };
    QCOMPARE(files, expected);
    QCOMPARE(programModes, QStringList({"-rwxr-xr-x", "-rwxr-xr-x", "-rwxr-xr-x", "-rwxr-xr-x"}));
}

// The libraries come from the system's packages; the user is created and the
// settings, cameras and tally files survive upgrades.
void PackageTest::control() {
    const Result depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, QStringLiteral("Depends")});
    QCOMPARE(depends.status, 0);
    for (const char* dep : {"libqt5widgets5", "libgpiod2", "systemd"})
        QVERIFY2(depends.out.contains(QLatin1String(dep)), qPrintable(depends.out));
    QFile conffiles(control_ + QStringLiteral("/conffiles"));
    QVERIFY(conffiles.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(conffiles.readAll()).trimmed(),
             QStringLiteral("/etc/default/kdx\n/etc/kdx/cameras\n/etc/kdx/tally"));
    // The tally file comes with every line commented out: no tally, no
    // socket, until the installer says where tally comes from.
    QFile tally(root_ + QStringLiteral("/etc/kdx/tally"));
    QVERIFY(tally.open(QIODevice::ReadOnly));
    for (const QString& line : QString::fromUtf8(tally.readAll()).split(QLatin1Char('\n')))
        QVERIFY2(line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')), qPrintable(line));
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        const QFile file(control_ + QLatin1Char('/') + QLatin1String(script));
        QVERIFY2(file.exists() && (file.permissions() & QFileDevice::ExeOwner), script);
    }
    QFile sysusers(root_ + QStringLiteral("/usr/lib/sysusers.d/kdx.conf"));
    QVERIFY(sysusers.open(QIODevice::ReadOnly));
    const QString users = QString::fromUtf8(sysusers.readAll());
    for (const char* line : {"m kdx gpio", "m kdx dialout", "u kdx - \"KDX camera panel\" /var/lib/kdx"})
        QVERIFY2(users.contains(QLatin1String(line)), line);
}

// The label says what the programs inside are built for: a cross build is
// labelled with its target, not with the machine that built it.
void PackageTest::architecture() {
    const Result label = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, QStringLiteral("Architecture")});
    QCOMPARE(label.status, 0);
    QVERIFY(deb_.endsWith(QLatin1Char('_') + label.out.trimmed() + QStringLiteral(".deb")));
    for (const char* program : {"kdx", "kdx-monitor", "kdx-tally"})
        QCOMPARE(debianArchitecture(root_ + QStringLiteral("/usr/bin/") + QLatin1String(program)), label.out.trimmed());
}

// The maintainer scripts run against a root of their own (DPKG_ROOT, as
// dpkg does for a chroot), with stand-ins logging the system tools they call:
// what each step asks of systemd, and that only a purge removes the panel's
// files. Service starts and stops are left out when DPKG_ROOT is set.
void PackageTest::maintainerScripts_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("calls");  // in this order
    QTest::addColumn<bool>("filesKept");
    // clang-format off
    QTest::newRow("install") << QString("postinst") << QStringList{"configure"}
        << QStringList{"systemd-sysusers --root=ROOT kdx.conf", "systemd-tmpfiles --root=ROOT --create kdx.conf",
                       "deb-systemd-helper unmask kdx.service", "deb-systemd-helper --quiet was-enabled kdx.service",
                       "deb-systemd-helper enable kdx.service"} << true;
    QTest::newRow("remove")  << QString("postrm") << QStringList{"remove"}
        << QStringList{"deb-systemd-helper mask kdx.service"} << true;
    QTest::newRow("purge")   << QString("postrm") << QStringList{"purge"}
        << QStringList{"deb-systemd-helper purge kdx.service", "deb-systemd-helper unmask kdx.service"} << false;
    // clang-format on
}

void PackageTest::maintainerScripts() {
    QFETCH(QString, script);
    QFETCH(QStringList, args);
    QFETCH(QStringList, calls);
    QFETCH(bool, filesKept);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString bin = work.path() + QStringLiteral("/bin");
    const QString log = work.path() + QStringLiteral("/calls");
    const QString root = work.path() + QStringLiteral("/root");
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(root + QStringLiteral("/var/lib/kdx/Autosave")) &&
            QDir().mkpath(root + QStringLiteral("/media/kdx")));
    QFile saved(root + QStringLiteral("/var/lib/kdx/Autosave/Cam1"));
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.close();
    for (const char* tool :
         {"deb-systemd-helper", "deb-systemd-invoke", "systemctl", "systemd-sysusers", "systemd-tmpfiles", "udevadm"}) {
        QFile stub(bin + QLatin1Char('/') + QLatin1String(tool));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        stub.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\n").arg(log).toUtf8());
        stub.close();
        QVERIFY(stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), bin + QStringLiteral(":/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("DPKG_ROOT"), root);
    const Result ran = run(QStringLiteral("sh"), QStringList{control_ + QLatin1Char('/') + script} + args, env);
    QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));

    QFile logged(log);
    const QString text = logged.open(QIODevice::ReadOnly) ? QString::fromUtf8(logged.readAll()) : QString();
    QCOMPARE(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList(calls).replaceInStrings("ROOT", root));
    QCOMPARE(QFile::exists(saved.fileName()), filesKept);
    QCOMPARE(QFile::exists(root + QStringLiteral("/media/kdx")), filesKept);
}

// What the kiosk needs from its unit, and systemd's verdict on it (the
// program's path pointed at the unpacked one, which systemd checks exists).
void PackageTest::unitFile() {
    QFile unit(root_ + QStringLiteral("/usr/lib/systemd/system/kdx.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const char* wanted :
         {"User=kdx", "Restart=always", "Type=notify", "NotifyAccess=main",
          "Conflicts=getty@tty1.service display-manager.service", "OnFailure=getty@tty1.service",
          "OnFailureJobMode=fail", "ExecStopPost=-+/usr/libexec/kdx/tty1-login", "RuntimeDirectory=kdx",
          "RuntimeDirectoryMode=0700", "Environment=XDG_RUNTIME_DIR=/run/kdx",
          "Environment=QT_QPA_PLATFORM=linuxfb:fb=/dev/fb0:tty=/dev/tty", "TTYPath=/dev/tty1",
          "SupplementaryGroups=gpio dialout video input", "WantedBy=multi-user.target",
          "ExecStart=/usr/bin/kdx --home /var/lib/kdx --media /media/kdx $KDX_OPTIONS"})
        QVERIFY2(lines.contains(QLatin1String(wanted)), wanted);
    // A start that fails at once comes back every RestartSec (plus the
    // second or so the failing start takes): the start limit ends that loop
    // only if its burst of starts fits in its interval.
    const auto seconds = [&lines](const QString& key) {
        const QStringList found = lines.filter(QRegularExpression(QLatin1Char('^') + key + QLatin1Char('=')));
        return found.size() == 1 ? found.first().section(QLatin1Char('='), 1).toInt() : -1;
    };
    const int burst = seconds(QStringLiteral("StartLimitBurst"));
    const int interval = seconds(QStringLiteral("StartLimitIntervalSec"));
    const int restart = seconds(QStringLiteral("RestartSec"));
    QVERIFY2(burst > 1 && restart > 0 && burst * (restart + 1) <= interval,
             qPrintable(QStringLiteral("burst %1, interval %2 s, restart %3 s").arg(burst).arg(interval).arg(restart)));

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed");
    QFile copy(dir_.path() + QStringLiteral("/kdx.service"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(QString(text)
                   .replace(QStringLiteral("/usr/bin/kdx"), root_ + QStringLiteral("/usr/bin/kdx"))
                   .replace(QStringLiteral("/usr/libexec/kdx"), root_ + QStringLiteral("/usr/libexec/kdx"))
                   .toUtf8());
    copy.close();
    const Result verified = run(analyze, {QStringLiteral("verify"), copy.fileName()});
    // verify also exits 0 on keys it ignores; any message is a fault here.
    QVERIFY2(verified.status == 0 && verified.err.trimmed().isEmpty() && verified.out.trimmed().isEmpty(),
             qPrintable(verified.out + verified.err));
}

// The unit's stop hook, against a systemctl stand-in answering as systemd
// would in each case: only a stop of the panel on purpose, on a running
// system whose tty1 has a login prompt, starts that prompt again, and never
// by displacing a job under way.
void PackageTest::loginPromptAfterAStop_data() {
    QTest::addColumn<QString>("jobs");  // what "systemctl list-jobs" shows
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("gettyEnabled");
    QTest::addColumn<bool>("started");
    const QString stop = QStringLiteral("1234 kdx.service stop running");
    QTest::newRow("systemctl stop") << stop << "running" << true << true;
    QTest::newRow("stop on a degraded system") << stop << "degraded" << true << true;
    QTest::newRow("exit on its own: a restart follows") << ""
                                                        << "running" << true << false;
    QTest::newRow("systemctl restart") << "1234 kdx.service restart running"
                                       << "running" << true << false;
    QTest::newRow("another unit's stop") << "77 getty@tty2.service stop waiting"
                                         << "running" << true << false;
    QTest::newRow("shutdown") << stop << "stopping" << true << false;
    QTest::newRow("no login prompt on tty1") << stop << "running" << false << false;
}

void PackageTest::loginPromptAfterAStop() {
    QFETCH(QString, jobs);
    QFETCH(QString, system);
    QFETCH(bool, gettyEnabled);
    QFETCH(bool, started);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString log = work.path() + QStringLiteral("/calls");
    QFile stub(work.path() + QStringLiteral("/systemctl"));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write(QStringLiteral("#!/bin/sh\n"
                              "case \"$1\" in\n"
                              "list-jobs) printf '%s\\n' \"$JOBS\" | grep . ;;\n"
                              "is-system-running) echo \"$SYSTEM\" ;;\n"
                              "--quiet) exit \"$ENABLED\" ;;\n"
                              "*) echo \"$*\" >> '%1' ;;\n"
                              "esac\n"
                              "exit 0\n")
                   .arg(log)
                   .toUtf8());
    stub.close();
    QVERIFY(stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PATH"), work.path() + QStringLiteral(":/usr/bin:/bin"));
    env.insert(QStringLiteral("JOBS"), jobs);
    env.insert(QStringLiteral("SYSTEM"), system);
    env.insert(QStringLiteral("ENABLED"), gettyEnabled ? QStringLiteral("0") : QStringLiteral("1"));
    const Result ran = run(root_ + QStringLiteral("/usr/libexec/kdx/tty1-login"), {}, env);
    QVERIFY2(ran.status == 0, qPrintable(ran.out + ran.err));
    QFile logged(log);
    const QString calls = logged.open(QIODevice::ReadOnly) ? QString::fromUtf8(logged.readAll()) : QString();
    QCOMPARE(calls, started ? QStringLiteral("--no-block --job-mode=fail start getty@tty1.service\n") : QString());
}

// Debian's own checker finds no error in the package (warnings are allowed).
void PackageTest::lintian() {
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    if (lintian.isEmpty()) QSKIP("lintian is not installed");
    const Result checked = run(lintian, {QStringLiteral("--fail-on"), QStringLiteral("error"), deb_});
    QVERIFY2(checked.status == 0, qPrintable(checked.out + checked.err));
}

QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"
