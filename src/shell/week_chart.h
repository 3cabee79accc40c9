#pragma once

#include "engine/practice_weeks.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QWidget>

class QPainter;

namespace nomeva::shell {

struct WeekChartColours {
    QColor bar{0x1a, 0x6b, 0xb7};
    QColor goalBar{0x0e, 0x7c, 0x69};
    QColor goal{0xd9, 0x77, 0x06};
    QColor text{0x47, 0x55, 0x69};
    QColor grid{0xe2, 0xe8, 0xf0};
};

// The chart painted into a rectangle: the widget and the report's picture share it.
void paintWeekChart(QPainter& p, const QRect& area, const QFont& font, const PracticeWeeks& weeks,
                    const WeekChartColours& colours);
// The chart in the light colours on white, as PNG bytes, drawn offscreen.
QByteArray weekChartPng(const PracticeWeeks& weeks, QSize size = {1280, 440});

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
    QColor barColor_ = WeekChartColours{}.bar;
    QColor goalBarColor_ = WeekChartColours{}.goalBar;
    QColor goalColor_ = WeekChartColours{}.goal;
    QColor textColor_ = WeekChartColours{}.text;
    QColor gridColor_ = WeekChartColours{}.grid;
};

} // namespace nomeva::shell
