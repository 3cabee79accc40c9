#include "shell/functional_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nomeva::shell {

FunctionalScreen::FunctionalScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName("exercise-functional");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);

    const auto [back, home] = addExerciseTop(this, column, "functional", "Routine Quotidiana");
    header_ = child<ItemHeaderCard>(this, HeaderIds{"functional-progress", "functional-item-counter",
                                                    "functional-attempt-counter", "functional-level-badge",
                                                    "functional-stage-banner"});
    column->addWidget(header_);
    levelContext_ = plainLabel(this, "functional-level-context");
    levelContext_->setProperty("role", "lead");
    column->addWidget(levelContext_);
    column->addWidget(plainLabel(this, "", "Leggi lo scenario e scegli la frase più utile nel contesto. Se serve, usa un "
                                           "aiuto o salta lo scenario."));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    title_ = plainLabel(this, "functional-scenario-title");
    title_->setProperty("role", "subtitle");
    context_ = plainLabel(this, "functional-scenario-context");
    question_ = plainLabel(this, "functional-question");
    question_->setProperty("role", "title");
    module_ = child<Chip>(this, "functional-scenario-module", "Scenario funzionale");
    field_ = child<Chip>(this, "functional-scenario-field", "Area non definita");
    for (QWidget* w : std::initializer_list<QWidget*>{title_, context_, question_, module_, field_})
        stimulus->addWidget(w);
    caregiver_ = child<CaregiverPanelCard>(this, std::string("functional"));
    caregiver_->render(initialCaregiverPanel("functional"));
    medication_ = plainLabel(caregiver_, "functional-medication-disclaimer");
    medication_->hide();
    caregiver_->addNote(medication_);
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    repeat_ = button(this, "🔁 Ripeti scenario", "functional-repeat-btn");
    repeat_->setAccessibleName("Ripeti scenario");
    work_ = child<ChoiceWork>(this, std::string("functional"), QString("Prossimo ▶"), repeat_, true);
    body->addWidget(work_, 2);
    column->addLayout(body, 1);
    column->addWidget(work_->foot());
    bindBackKey(this, back);

    connect(back, &QPushButton::clicked, this, [this] { notify(onBack); });
    connect(home, &QPushButton::clicked, this, [this] { notify(onHome); });
    connect(repeat_, &QPushButton::clicked, this, [this] { notify(onRepeat); });
}

void FunctionalScreen::render(const ItemView& view, bool newItem)
{
    const ItemHeader& h = view.header;
    header_->render(view);
    levelContext_->setText(qs(h.levelContext));
    title_->setText(qs(h.scenarioTitle));
    context_->setText(qs(h.scenarioContext));
    question_->setText(qs(h.scenarioQuestion));
    module_->render(h.scenarioModule);
    field_->render(h.stimulusField);
    caregiver_->render(view.caregiver);
    medication_->setText(qs(view.medicationNote));
    medication_->setVisible(!view.medicationNote.empty());
    repeat_->setText(qs(view.audioLabel));
    repeat_->setAccessibleName(qs(view.audioLabel).mid(2).trimmed());
    work_->render(view, newItem);
}

} // namespace nomeva::shell
