// A home folder whose files the panel reads at start: every slot a record
// off the defaults (slot n's own identity) and seven names of its own,
// written plainly (a test on a slow disk must not wait for its own files).
// The tests that run the real program stop it and check what it saved.
#pragma once

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "camera/camera.h"
#include "camera/names.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "persist_records.h"

namespace kdx::test {

struct PreparedHome {
    QTemporaryDir home, media;
    Paths where;
    QByteArray records[7];
    QByteArray names;

    PreparedHome() {
        where.home = home.path().toStdString();
        where.media = media.path().toStdString();
        QDir().mkpath(QString::fromStdString(where.autosaveDir()));
        QDir().mkpath(QString::fromStdString(where.namesDir()));
        for (int n = 1; n <= 7; ++n) {
            Camera cam = testing::changedRecord();
            cam.slot = cam.id = n;
            cam.address = 0x80 + n;
            cam.panmove = cam.tiltmove = 0;
            // What the start-up itself sets: the first page, the label edit
            // from the label, infrared off.
            cam.page = 0;
            cam.editlabelnum = cam.labelnum;
            cam.infrared = false;
            records[n - 1] = QByteArray::fromStdString(settingsText(cam));
            put(file(n), records[n - 1]);
        }
        names =
            QByteArray::fromStdString(namesText({"Studio", "Stage L", "Stage R", "Pulpit", "Choir", "Wide", "Spare"}));
        put(namesFile(), names);
    }
    QString file(int n) const { return QString::fromStdString(where.autosaveFile(n)); }
    QString namesFile() const { return QString::fromStdString(where.namesFile()); }

    // What the disk holds now differs from what the panel holds: only the
    // panel's next save (the autosave, or the one at the stop) brings its
    // values back, all eight files.
    void staleOnDisk() {
        for (int n = 1; n <= 7; ++n) put(file(n), QByteArray("stale\n"));
        QFile::remove(namesFile());
    }

    // Every file the panel holds, whole, and no temporary file beside them.
    void verifySaved() const {
        for (int n = 1; n <= 7; ++n) QCOMPARE(read(file(n)), records[n - 1]);
        QCOMPARE(read(namesFile()), names);
        for (const std::string& folder : {where.autosaveDir(), where.namesDir()}) {
            const QStringList left =
                QDir(QString::fromStdString(folder)).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        }
    }

    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    static bool put(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
};

}  // namespace kdx::test
