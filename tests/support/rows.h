// Columns the table-driven command, slot and dispatch tests share: how a row
// prepares the record (Setup, SET) and what it reads back afterwards (Probe,
// FIELD, FIELDS). A probe gives text, so a row that looks at several values
// names each of them: FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60()))
// expects "shutter=6 sub60=9".
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <functional>

#include "camera/camera.h"
#include "visca/commands.h"

namespace kdx::test {

using Setup = std::function<void(Camera&)>;
using Probe = std::function<QString(const Camera&, const Commands&)>;

// "name=value", one part of a FIELDS probe.
inline QString kv(const char* name, long long value) {
    return QString::fromLatin1(name) + QLatin1Char('=') + QString::number(value);
}

// An expected probe text written as a number or as text.
struct Expect {
    QString text;
    Expect(int value) : text(QString::number(value)) {}            // NOLINT: rows read better without a wrapper
    Expect(const char* value) : text(QString::fromUtf8(value)) {}  // NOLINT
    operator QString() const { return text; }                      // NOLINT
};

}  // namespace kdx::test

Q_DECLARE_METATYPE(kdx::test::Setup)
Q_DECLARE_METATYPE(kdx::test::Probe)

// Row helpers: `c` is the record, `k` the commands object.
#define SET(body)                             \
    ::kdx::test::Setup([](::kdx::Camera& c) { \
        (void)c;                              \
        body;                                 \
    })
#define FIELD(expr)                                                           \
    ::kdx::test::Probe([](const ::kdx::Camera& c, const ::kdx::Commands& k) { \
        (void)c;                                                              \
        (void)k;                                                              \
        return QString::number(static_cast<long long>(expr));                 \
    })
#define FIELDS(...)                                                           \
    ::kdx::test::Probe([](const ::kdx::Camera& c, const ::kdx::Commands& k) { \
        (void)c;                                                              \
        (void)k;                                                              \
        return QStringList{__VA_ARGS__}.join(QLatin1Char(' '));               \
    })
