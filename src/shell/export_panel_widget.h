#pragma once

#include "engine/export_panel.h"

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

namespace nomeva::shell {

// The dashboard's card "Export Locale": renders the panel's view and hands each press to it.
class ExportPanelWidget : public QFrame {
    Q_OBJECT
public:
    ExportPanelWidget(ExportPanel& panel, QWidget* parent = nullptr);

    void render();

private:
    // Nothing thrown may leave a slot; the panel reports its own failures in the status.
    void press(const std::function<void()>& action);

    ExportPanel& panel_;
    QPushButton* report_ = nullptr;
    QPushButton* technicalToggle_ = nullptr;
    QWidget* technical_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace nomeva::shell
