/*
 * Sizes and centres a window by turning its monitor's work area into a clamped logical size.
 */
#include "host/window_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace nomeva::host {

LogicalSize fitToWorkArea(double workWidth, double workHeight, double scale)
{
    // Written as a negation so that NaN also falls back to 1.
    if (!(scale > 0))
        scale = 1.0;
    double width = workWidth / scale - 24;
    // For 1920 x 1080 at 1.5, the width is 1280 - 24 = 1256, cut to 960, and the height is 720 -
    // 24 = 696.
    width = std::max(std::min(width, 960.0), 420.0);
    double height = std::max(workHeight / scale - 24, 640.0);
    return {static_cast<int>(std::floor(width)), static_cast<int>(std::floor(height))};
}

void fitWindowToScreen(QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Qt reports the work area in logical pixels already; back to physical for the rule.
    const double scale = screen->devicePixelRatio();
    const QRect area = screen->availableGeometry();
    const LogicalSize size = fitToWorkArea(area.width() * scale, area.height() * scale, scale);
    window.resize(size.width, size.height);
    // The frame includes the title bar and borders, so the whole window is centred.
    const QRect frame = window.frameGeometry();
    window.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

} // namespace nomeva::host
