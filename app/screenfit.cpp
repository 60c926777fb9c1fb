/*
 * Fits the panel onto a larger linuxfb screen. framebufferSize learns the screen size from the
 * platform string or the framebuffer device, and fitPanel picks the largest half-step scale that
 * fits and centres the result. PanelPlacement, installed as an event filter, moves a full-screen
 * window into that rectangle when it is shown.
 */
#include "app/screenfit.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QEvent>
#include <QStringList>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kdx {

// Divides the screen rectangle by the factor to express it in panel units; e.g. (40,0,720,480) at
// 1.5 becomes (27,0,480,320).
QRect PanelFit::scaledArea() const {
    return QRect(int(std::lround(area.x() / factor)), int(std::lround(area.y() / factor)),
                 int(std::lround(area.width() / factor)), int(std::lround(area.height() / factor)));
}

PanelFit fitPanel(QSize screen, QSize panel) {
    PanelFit fit;
    fit.area = QRect(QPoint(0, 0), panel);
    // A smaller screen or an empty panel keeps the panel at its own size at the origin, with the
    // factor left unset here.
    if (panel.isEmpty() || screen.width() < panel.width() || screen.height() < panel.height()) return fit;
    // Half steps that fit in both directions: 2 is the panel's own size.
    const int halves = std::min(2 * screen.width() / panel.width(), 2 * screen.height() / panel.height());
    fit.factor = halves / 2.0;
    const QSize scaled(int(panel.width() * fit.factor), int(panel.height() * fit.factor));
    fit.area = QRect(QPoint((screen.width() - scaled.width()) / 2, (screen.height() - scaled.height()) / 2), scaled);
    return fit;
}

std::optional<QSize> sizeFromText(const QString& text) {
    const QStringList wh = text.split(QLatin1Char('x'));
    bool w = false;
    bool h = false;
    // Needs exactly one 'x' between two integers; "800x480" gives a size, while "800" or "0x480"
    // gives none.
    const QSize size = wh.size() == 2 ? QSize(wh[0].toInt(&w), wh[1].toInt(&h)) : QSize();
    if (!w || !h || size.isEmpty()) return std::nullopt;
    return size;
}

std::optional<QSize> framebufferSize(const QString& platform) {
    QStringList parts = platform.split(QLatin1Char(':'));
    if (parts.isEmpty() || parts.takeFirst() != QLatin1String("linuxfb")) return std::nullopt;
    QString device = QStringLiteral("/dev/fb0");
    for (const QString& part : parts) {
        // A readable size= wins over the device and returns at once; an unreadable one is ignored
        // and the search goes on.
        if (part.startsWith(QLatin1String("fb="))) device = part.mid(3);
        if (part.startsWith(QLatin1String("size="))) {
            if (const std::optional<QSize> size = sizeFromText(part.mid(5))) return size;
        }
    }
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    fb_var_screeninfo info{};
    const bool read = ::ioctl(fd, FBIOGET_VSCREENINFO, &info) == 0;
    ::close(fd);
    // A failed query or a zero resolution counts as unknown.
    if (!read || info.xres == 0 || info.yres == 0) return std::nullopt;
    return QSize(int(info.xres), int(info.yres));
}

PanelPlacement::PanelPlacement(QRect scaledArea, QObject* parent) : QObject(parent), area_(scaledArea) {}

bool PanelPlacement::eventFilter(QObject* watched, QEvent* event) {
    // A show event comes before the window itself appears, so it never shows
    // at the full screen's size first.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only top-level windows set to full screen are changed; returning false still lets every
        // event reach its target.
        if (widget->isWindow() && (widget->windowState() & Qt::WindowFullScreen) != 0) {
            widget->setWindowState(widget->windowState() & ~Qt::WindowFullScreen);
            widget->setGeometry(area_);
        }
    }
    return false;
}

}  // namespace kdx
