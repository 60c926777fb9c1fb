// The Debian package for the Pi: built with CPack from this build tree, it
// holds the program, the kiosk's unit, user and udev rule where the system
// looks for them, and the unit passes systemd's own check. Skips cleanly on a
// machine without the Debian tools.
#include <QtTest>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result run(const QString& program, const QStringList& args) {
    Result r;
    QProcess p;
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

}  // namespace

class PackageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fileList();
    void control();
    void unitFile();

private:
    QTemporaryDir dir_;
    QString deb_;
    QString root_;  // the package unpacked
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
}

// Exactly these files, the program executable, nothing under /usr/local or
// from the build tree.
void PackageTest::fileList() {
    const Result listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb_});
    QCOMPARE(listed.status, 0);
    QStringList files;
    QString programMode;
    for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char(' '), -1);
        if (path.endsWith(QLatin1Char('/'))) continue;  // folders
        files << path;
        if (path == QLatin1String("./usr/bin/kdx")) programMode = line.left(10);
    }
    files.sort();
    const QStringList expected{
        "./etc/default/kdx",
        "./usr/bin/kdx",
        "./usr/lib/systemd/system/kdx.service",
        "./usr/lib/sysusers.d/kdx.conf",
        "./usr/lib/udev/rules.d/60-kdx.rules",
        "./usr/share/doc/kdx/README.md",
    };
    QCOMPARE(files, expected);
    QCOMPARE(programMode, QStringLiteral("-rwxr-xr-x"));
}

// The libraries come from the system's packages; the user is created and the
// settings file survives upgrades.
void PackageTest::control() {
    const Result depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, QStringLiteral("Depends")});
    QCOMPARE(depends.status, 0);
    for (const char* dep : {"libqt5widgets5", "libgpiod2", "systemd"})
        QVERIFY2(depends.out.contains(QLatin1String(dep)), qPrintable(depends.out));
    const QString control = dir_.path() + QStringLiteral("/control");
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), deb_, control}).status, 0);
    QFile conffiles(control + QStringLiteral("/conffiles"));
    QVERIFY(conffiles.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(conffiles.readAll()).trimmed(), QStringLiteral("/etc/default/kdx"));
    QFile postinst(control + QStringLiteral("/postinst"));
    QVERIFY(postinst.open(QIODevice::ReadOnly));
    QVERIFY(postinst.permissions() & QFileDevice::ExeOwner);
    QVERIFY(postinst.readAll().contains("systemd-sysusers /usr/lib/sysusers.d/kdx.conf"));
    QFile sysusers(root_ + QStringLiteral("/usr/lib/sysusers.d/kdx.conf"));
    QVERIFY(sysusers.open(QIODevice::ReadOnly));
    const QString users = QString::fromUtf8(sysusers.readAll());
    for (const char* line : {"m kdx gpio", "m kdx dialout", "u kdx - \"KDX camera panel\" /var/lib/kdx"})
        QVERIFY2(users.contains(QLatin1String(line)), line);
}

// What the kiosk needs from its unit, and systemd's verdict on it (the
// program's path pointed at the unpacked one, which systemd checks exists).
void PackageTest::unitFile() {
    QFile unit(root_ + QStringLiteral("/usr/lib/systemd/system/kdx.service"));
    QVERIFY(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const char* wanted : {"User=kdx", "Restart=on-failure", "Environment=QT_QPA_PLATFORM=linuxfb",
                               "SupplementaryGroups=gpio dialout video input", "WantedBy=multi-user.target",
                               "ExecStart=/usr/bin/kdx --home /var/lib/kdx --media /media/kdx $KDX_OPTIONS"})
        QVERIFY2(lines.contains(QLatin1String(wanted)), wanted);

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed");
    QFile copy(dir_.path() + QStringLiteral("/kdx.service"));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write(QString(text).replace(QStringLiteral("/usr/bin/kdx"), root_ + QStringLiteral("/usr/bin/kdx")).toUtf8());
    copy.close();
    const Result verified = run(analyze, {QStringLiteral("verify"), copy.fileName()});
    // verify also exits 0 on keys it ignores; any message is a fault here.
    QVERIFY2(verified.status == 0 && verified.err.trimmed().isEmpty() && verified.out.trimmed().isEmpty(),
             qPrintable(verified.out + verified.err));
}

QTEST_GUILESS_MAIN(PackageTest)
#include "test_package.moc"
