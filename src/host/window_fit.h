#pragma once

class QWidget;

namespace nomeva::host {

struct LogicalSize {
    int width;
    int height;
    bool operator==(const LogicalSize&) const = default;
};

inline constexpr LogicalSize kInitialSize{1040, 900};
inline constexpr LogicalSize kMinimumSize{420, 640};
inline constexpr int kMaximumWidth = 1100;

// The inner size for a monitor's work area (physical pixels) at a scale factor: 24 px less
// than the area, the width kept between 420 and 960, the height at least 640.
LogicalSize fitToWorkArea(double workWidth, double workHeight, double scale);

// Applies the fit on the window's monitor and centres it there; without a monitor the
// window keeps its size.
void fitWindowToScreen(QWidget& window);

} // namespace nomeva::host
