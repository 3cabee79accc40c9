#pragma once

#include <QBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <string>

namespace nomeva::shell {

struct NavRow {
    QPushButton* back = nullptr;
    QPushButton* home = nullptr;
};

// The "← Indietro" and "⌂ Home" buttons at the top of a screen, added to column as one row.
NavRow addNavRow(QWidget* parent, QBoxLayout* column, const std::string& backId, const std::string& homeId);

} // namespace nomeva::shell
