/*
 * Places items from left to right and wraps at the right margin. One routine, arrange, both
 * measures and places: heightForWidth runs it without moving anything and setGeometry runs it for
 * real, so the height reported and the rows laid out come from the same arithmetic.
 */
#include "shell/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <memory>

namespace nomeva::shell {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // QLayout hands item ownership to the layout.
    while (std::unique_ptr<QLayoutItem> item{takeAt(0)})
        item.reset();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest and the tallest minimum are enough, since other items can wrap: 60x20 and 90x30
    // give 90x30 plus margins.
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the row is narrowed to it, and to no less than 1 when the area has no
        // width.
        size.setWidth(std::min(size.width(), std::max(area.width(), 1)));
        if (item->hasHeightForWidth())
            size.setHeight(std::max(size.height(), item->heightForWidth(size.width())));
        // The first test keeps a row's first item from wrapping and leaving an empty row. right()
        // is x + width - 1, hence the + 1. In a width of 200 with gap 8, items of 90, 90 and 50
        // start at 0 and 98; the third would end at 246 and wraps.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap_;
        rowHeight = std::max(rowHeight, size.height());
    }
    // The top margin is already in y, so an empty layout returns just the two vertical margins.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace nomeva::shell
