// Catches what the process writes to standard error (fd 2, from any thread)
// for the length of a scope, so tests can count the panel's one-line reports.
#pragma once

#include <unistd.h>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace kdx::test {

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        file_ = std::tmpfile();
        if (file_ != nullptr) ::dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
        if (file_ != nullptr) std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far.
    QString text() const {
        std::fflush(stderr);
        QByteArray out;
        if (file_ == nullptr) return QString();
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fileno(file_), buf, sizeof buf, at);
            if (n <= 0) break;
            out.append(buf, int(n));
            at += n;
        }
        return QString::fromLocal8Bit(out);
    }
    // Lines that contain `part`.
    QStringList lines(const QString& part) const { return text().split(QLatin1Char('\n')).filter(part); }

private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace kdx::test
