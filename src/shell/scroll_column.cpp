#include "shell/scroll_column.h"

#include "shell/widgets.h"

#include <QFrame>

#include <memory>

namespace nomeva::shell {

ScrollColumn addScrollColumn(QWidget* page, int maxWidth)
{
    auto* outer = child<QVBoxLayout>(page);
    outer->setContentsMargins(0, 0, 0, 0);
    ScrollColumn result;
    result.scroll = child<QScrollArea>(page);
    result.scroll->setWidgetResizable(true);
    result.scroll->setFrameShape(QFrame::NoFrame);
    // The page's controls take the focus, not the area around them.
    result.scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(result.scroll);
    result.content = std::make_unique<QWidget>().release();
    result.scroll->setWidget(result.content); // the scroll area owns it from here
    result.content->setMaximumWidth(maxWidth);
    result.column = child<QVBoxLayout>(result.content);
    result.column->setContentsMargins(28, 24, 28, 32);
    result.column->setSpacing(16);
    return result;
}

} // namespace nomeva::shell
