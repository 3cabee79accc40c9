#pragma once

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace nomeva::shell {

struct ScrollColumn {
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};

// Fills page with a frameless vertical scroll area holding one column of content at most
// maxWidth wide, with the margins and spacing every long screen uses.
ScrollColumn addScrollColumn(QWidget* page, int maxWidth);

} // namespace nomeva::shell
