/*
 * Shows one guide step at a time, with two buttons to move between steps. A click runs inside
 * guarded_, tells the guide to step, then refreshes the labels from the guide's view and puts the
 * focus back on the heading. The page holds no step counter of its own; the guide is the source of
 * it.
 */
#include "shell/caregiver_guide_page.h"

#include "shell/access.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nomeva::shell {

namespace {
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

CaregiverGuidePage::CaregiverGuidePage(CaregiverGuide& guide, Navigator& navigator,
                                       std::function<void(const std::function<void()>&)> guarded, QWidget* parent)
    : QWidget(parent), guide_(guide), navigator_(navigator), guarded_(std::move(guarded))
{
    setObjectName("caregiver-guide");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);

    // The labels start empty and the constructor does not fill them, so render() has to be called
    // when the page opens.
    counter_ = label(this, "", "muted");
    counter_->setObjectName("caregiver-guide-counter");
    heading_ = label(this, "", "heading");
    heading_->setObjectName("caregiver-guide-heading");
    makeFocusableHeading(heading_);
    text_ = label(this, "", "lead");
    text_->setObjectName("caregiver-guide-text");
    column->addWidget(counter_);
    column->addWidget(heading_);
    column->addWidget(text_);
    column->addStretch(1);

    auto* row = nestedLayout<QHBoxLayout>();
    prev_ = button(this, "Indietro", "caregiver-guide-prev");
    next_ = button(this, "Avanti", "caregiver-guide-next", true);
    row->addWidget(prev_);
    row->addStretch(1);
    row->addWidget(next_);
    column->addLayout(row);
    // Each step is read from its heading: the focus goes there on every step.
    prepareScreen(this);
    setScreenEntry(this, heading_);
    bindBackKey(this, prev_);
    // A step may end with another screen open. The page then neither redraws nor takes the focus
    // away from that screen.
    const auto showStep = [this] {
        if (navigator_.currentScreen() != "caregiver-guide")
            return;
        render();
        focusScreen(this);
    };
    connect(prev_, &QPushButton::clicked, this, [this, showStep] {
        guarded_([&] {
            guide_.prev();
            showStep();
        });
    });
    connect(next_, &QPushButton::clicked, this, [this, showStep] {
        guarded_([&] {
            guide_.next();
            showStep();
        });
    });
}

void CaregiverGuidePage::render()
{
    // One view serves the whole refresh, so counter, texts and buttons describe the same step.
    const CaregiverGuideView v = guide_.view();
    counter_->setText(q(v.counter));
    heading_->setText(q(v.heading));
    text_->setText(q(v.text));
    prev_->setEnabled(v.prevEnabled);
    next_->setText(q(v.nextLabel));
    next_->setProperty("step", v.step);
}

} // namespace nomeva::shell
