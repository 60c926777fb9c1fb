// The panel on a screen larger than its own 480 x 320 (the 800 x 480 display,
// HDMI): drawn at the largest whole or half factor that fits, centred, with
// the frame buffer's black around it. Qt scales everything by one global
// factor (QT_SCALE_FACTOR, read when the application starts), so every window
// and dialog, its fonts and the touches on it scale together; the windows
// that would fill the screen are instead placed on the panel's area.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace kdx {

constexpr QSize kPanelSize(480, 320);

struct PanelFit {
    double factor = 1;  // 1, 1.5, 2, 2.5, ...
    QRect area;         // where the panel lies, in the screen's pixels
    // The area in Qt's scaled coordinates, the ones windows are placed in.
    QRect scaledArea() const;
};

// The fit of `panel` on `screen`. A screen that is not larger than the panel
// in both directions, or not known, gets the panel as it is, from the corner.
PanelFit fitPanel(QSize screen, QSize panel = kPanelSize);

// "800x480" as a size; nothing for anything else or an empty size.
std::optional<QSize> sizeFromText(const QString& text);

// The size of the frame buffer the linuxfb platform named in `platform` (as in
// QT_QPA_PLATFORM: "linuxfb:fb=/dev/fb1:size=800x480") will draw on: its
// size= option, else the device's visible resolution (fb= or /dev/fb0).
// Nothing for any other platform or a device that cannot be read.
std::optional<QSize> framebufferSize(const QString& platform);

// Moves every window that asks for the full screen (the main window, the
// dialogs) onto the panel's area instead. Installed on the application.
class PanelPlacement : public QObject {
public:
    PanelPlacement(QRect scaledArea, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect area_;
};

}  // namespace kdx
