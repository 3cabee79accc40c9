/*
 * Draws weekly practice as bars with a goal line, through one painting function that serves both
 * the live widget and an offscreen PNG. setWeeks stores the data and schedules a repaint, and
 * paintEvent then passes the stored weeks with the widget's own colours. weekChartPng passes the
 * default colours instead and takes its font from the application, so a QGuiApplication must
 * exist.
 */
#include "shell/week_chart.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace nomeva::shell {

WeekChart::WeekChart(QWidget* parent) : QWidget(parent)
{
    setObjectName("week-history-chart");
    setAccessibleName("Grafico delle ultime 12 settimane");
    setFocusPolicy(Qt::NoFocus); // no action: screen readers read its description in the tree
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(220);
}

void WeekChart::setWeeks(const PracticeWeeks& weeks, const QString& text)
{
    weeks_ = weeks;
    setAccessibleDescription(text);
    setToolTip(text);
    update();
}

void WeekChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintWeekChart(p, rect(), font(), weeks_, {barColor_, goalBarColor_, goalColor_, textColor_, gridColor_});
}

QByteArray weekChartPng(const PracticeWeeks& weeks, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the painting function draws no background of
    // its own.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font = QGuiApplication::font();
        // The font grows with the picture: a height of 440 gives 22 points, which the painting
        // function then reduces to 17.6.
        font.setPointSizeF(std::max(10.0, size.height() / 20.0));
        paintWeekChart(p, image.rect(), font, weeks, {});
    }
    // The painter's scope has closed by now, so painting on the image has ended before it is
    // encoded.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void paintWeekChart(QPainter& p, const QRect& area, const QFont& font, const PracticeWeeks& weeks,
                    const WeekChartColours& colours)
{
    p.setRenderHint(QPainter::Antialiasing);
    const int n = static_cast<int>(weeks.weeks.size());
    // With no weeks nothing is drawn, not even the goal line, and the slot division below is never
    // reached with zero.
    if (n == 0)
        return;

    QFont small = font;
    // A font sized in pixels reports a point size of -1, so the minimum of 8 also covers that
    // case.
    small.setPointSizeF(std::max(8.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    const QFontMetrics fm(small);
    const int labelHeight = fm.height() + 6;
    // The strips kept free above and below hold the figures over the tallest bar and the day
    // labels.
    const QRect plot = area.adjusted(8, labelHeight + 4, -8, -labelHeight - 4);

    int top = weeks.goal;
    for (const auto& week : weeks.weeks)
        top = std::max(top, week.sessions);
    // The scale covers both the goal and the busiest week, and is at least 1 so that yFor never
    // divides by zero. With a goal of 4 and a best week of 6, a value of 3 sits half the plot
    // height above the baseline.
    top = std::max(top, 1);
    const auto yFor = [&](double value) { return plot.bottom() - value / top * plot.height(); };

    p.setPen(QPen(colours.grid, 1));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    const double slot = double(plot.width()) / n;
    // A 640 wide widget with 12 weeks has slots of 52 and bars of about 29; the cap of 44 applies
    // once slots pass about 78.
    const double barWidth = std::min(slot * 0.56, 44.0);
    for (int i = 0; i < n; ++i) {
        const PracticeWeek& week = weeks.weeks[static_cast<std::size_t>(i)];
        const double cx = plot.left() + slot * (i + 0.5);
        if (week.sessions > 0) {
            const QRectF bar(cx - barWidth / 2, yFor(week.sessions), barWidth, plot.bottom() - yFor(week.sessions));
            QPainterPath path;
            path.addRoundedRect(bar, 5, 5);
            p.fillPath(path, week.sessions >= weeks.goal ? colours.goalBar : colours.bar);
        }
        p.setPen(colours.text);
        // Sessions and minutes above the bar, the Monday below it.
        const QString figures = week.sessions > 0 ? QString("%1 · %2′").arg(week.sessions).arg(week.minutes) : QString("–");
        const QRectF above(cx - slot / 2, yFor(week.sessions) - labelHeight, slot, labelHeight);
        p.drawText(above, Qt::AlignHCenter | Qt::AlignBottom, fm.elidedText(figures, Qt::ElideRight, int(slot)));
        const QRectF below(cx - slot / 2, plot.bottom() + 4, slot, labelHeight);
        // The last entry is labelled as today instead of by its start date, so the weeks must come
        // oldest first.
        const QString day = i + 1 == n ? QStringLiteral("oggi") : QString::fromStdString(shortWeekLabel(week.start));
        p.drawText(below, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(day, Qt::ElideRight, int(slot)));
    }

    // Drawn after the bars, so the dashed line stays visible across those that reach the goal.
    const double goalY = yFor(weeks.goal);
    QPen goalPen(colours.goal, 2, Qt::DashLine);
    p.setPen(goalPen);
    p.drawLine(QPointF(plot.left(), goalY), QPointF(plot.right(), goalY));
    p.setPen(colours.goal);
    const QString goalText = QString("obiettivo %1").arg(weeks.goal);
    p.drawText(QRectF(plot.left(), goalY - labelHeight, plot.width(), labelHeight), Qt::AlignRight | Qt::AlignBottom,
               goalText);
}

} // namespace nomeva::shell
