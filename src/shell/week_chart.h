#pragma once

#include "engine/practice_weeks.h"

#include <QColor>
#include <QWidget>

namespace nomeva::shell {

// Sessions per week as bars against a dashed goal line, with the minutes written above each
// bar. Colours come from the style sheet (qproperty-barColor and the rest), so both themes apply.
class WeekChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor barColor MEMBER barColor_)
    Q_PROPERTY(QColor goalBarColor MEMBER goalBarColor_)
    Q_PROPERTY(QColor goalColor MEMBER goalColor_)
    Q_PROPERTY(QColor textColor MEMBER textColor_)
    Q_PROPERTY(QColor gridColor MEMBER gridColor_)
public:
    explicit WeekChart(QWidget* parent = nullptr);

    // The weeks and the sentence a screen reader reads in place of the picture.
    void setWeeks(const PracticeWeeks& weeks, const QString& text);
    const PracticeWeeks& weeks() const { return weeks_; }

    QSize sizeHint() const override { return {640, 220}; }
    QSize minimumSizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PracticeWeeks weeks_;
    QColor barColor_{0x1a, 0x6b, 0xb7};
    QColor goalBarColor_{0x0e, 0x7c, 0x69};
    QColor goalColor_{0xd9, 0x77, 0x06};
    QColor textColor_{0x47, 0x55, 0x69};
    QColor gridColor_{0xe2, 0xe8, 0xf0};
};

} // namespace nomeva::shell
