/*
 * Shows the guided baseline observation and drives it from its first item to the saved profile.
 * The screen's buttons emit signals; the flow passes them to the presenter inside run(), which
 * then draws the presenter's view again or, once the profile is saved, opens the dashboard. The
 * screen keeps no answers, just the ids of the options on show, so that it can tell when the
 * buttons must be rebuilt. The focus is settled at the end of the screen's render(), when
 * visibility and enabled state are up to date.
 */
#include "shell/baseline_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/guard.h"
#include "shell/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>

namespace nomeva::shell {

BaselineScreen::BaselineScreen(QWidget* parent) : ExerciseScreen("baseline-assessment", "Osservazione guidata", parent)
{
    QVBoxLayout* column = this->column();
    progress_ = child<QProgressBar>(this);
    progress_->setObjectName("baseline-assessment-progress");
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setAccessibleName("Avanzamento dell'osservazione");
    column->addWidget(progress_);

    step_ = plainLabel(this, "baseline-assessment-step");
    attempt_ = plainLabel(this, "baseline-assessment-attempt", "Tentativo 0");
    type_ = child<Chip>(this, "baseline-assessment-type", "");
    statusChip_ = child<Chip>(this, "baseline-assessment-status-chip", "Elementi osservati");
    column->addLayout(leftRow({step_, attempt_, type_, statusChip_}));
    column->addWidget(plainLabel(this, "", "Questi 4 item non formulano diagnosi: trasformano elementi già noti o "
                                           "facilmente osservabili in un percorso iniziale più prudente."));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    picture_ = child<StimulusPicture>(this, "baseline-assessment-image", "baseline-assessment-emoji");
    text_ = plainLabel(this, "baseline-assessment-text");
    text_->setProperty("role", "title");
    stimulusChip_ = child<Chip>(this, "baseline-assessment-chip", "");
    title_ = child<Chip>(this, "baseline-assessment-title", "");
    for (QWidget* w : std::initializer_list<QWidget*>{picture_, text_, stimulusChip_, title_})
        stimulus->addWidget(w);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    work->addWidget(label(this, "Consegna", "subtitle"));
    question_ = child<MessageLineLabel>(this, "baseline-assessment-question", "Consegna");
    cues_ = child<MessageLineLabel>(this, "baseline-assessment-cues", "Aiuto");
    work->addWidget(question_);
    work->addWidget(cues_);
    work->addWidget(label(this, "Scelta", "subtitle"));
    options_ = child<QWidget>(this);
    options_->setObjectName("baseline-assessment-options");
    options_->setAccessibleName("Opzioni");
    // Becomes the layout of options_ through its parent; render() casts it back to QGridLayout, so
    // the type must stay the same.
    child<QGridLayout>(options_)->setContentsMargins(0, 0, 0, 0);
    work->addWidget(options_);
    aid_ = button(this, "Aiuto", "baseline-assessment-cue-btn");
    skip_ = button(this, "Salta", "baseline-assessment-skip-btn");
    next_ = button(this, "Prossimo", "baseline-assessment-next-btn", true);
    next_->hide();
    work->addLayout(leftRow({aid_, skip_, next_}));
    body->addLayout(work, 2);
    column->addLayout(body, 1);
    status_ = child<MessageLineLabel>(this, "baseline-assessment-status", "Stato");
    column->addWidget(status_);

    connect(aid_, &QPushButton::clicked, this, &ExerciseScreen::helpRequested);
    connect(skip_, &QPushButton::clicked, this, [this] { emit skipRequested({}); });
    connect(next_, &QPushButton::clicked, this, &ExerciseScreen::nextRequested);
}

void BaselineScreen::render(const BaselineView& view, bool newItem)
{
    // Read before it changes below: the focus step must tell a Next button that has just appeared
    // from one already there.
    const bool nextWasVisible = next_->isVisible();
    progress_->setValue(view.progressPercent);
    progress_->setAccessibleDescription(QString::number(view.progressPercent) + "%");
    step_->setText(qs(view.step));
    attempt_->setText(qs(view.attemptCounter));
    type_->render(view.typeChip);
    statusChip_->render(view.statusChip);
    ItemHeader picture;
    picture.imagePath = view.imagePath;
    picture.imageDescription = view.imageDescription;
    picture.fallback = view.emoji;
    picture_->render(picture);
    // The emoji stands in when no image shows. isVisibleTo() asks whether the image would show
    // inside picture_; isVisible() would be false on a hidden screen and bring up the emoji beside
    // the image.
    picture_->fallback()->setVisible(!view.emoji.empty() && !picture_->image()->isVisibleTo(picture_));
    text_->setText(qs(view.text));
    text_->setVisible(!view.text.empty());
    stimulusChip_->render(view.stimulusChip);
    title_->render(view.titleChip);
    question_->render(view.question);
    cues_->render(view.cues);

    std::vector<std::string> ids;
    for (const auto& o : view.options)
        ids.push_back(o.id);
    // Buttons are rebuilt when the ids or their order change, so marking an answer keeps the
    // buttons and the focus. Label, picture and symbol are set at building time; mark and enabled
    // state are refreshed on each render.
    if (ids != shownIds_) {
        for (auto* b : buttons_) {
            b->hide();
            b->setObjectName({});
            // This render may come from a tap on one of these very buttons, so deletion waits for
            // the event loop. Until then the old button is hidden and has no name to be found by.
            b->deleteLater();
        }
        buttons_.clear();
        shownIds_ = ids;
        auto* grid = static_cast<QGridLayout*>(options_->layout());
        int index = 0;
        for (const auto& o : view.options) {
            auto* b = button(options_, qs(o.label));
            b->setObjectName(qs("baseline-option-" + o.id));
            b->setProperty("variant", "option-btn");
            b->setProperty("value", qs(o.id));
            b->setAccessibleName(qs(o.label));
            b->setToolTip(qs(o.label));
            const QPixmap pixmap = stimulusPixmap(o.imagePath, 96);
            if (!pixmap.isNull()) {
                b->setIcon(QIcon(pixmap));
                b->setIconSize(pixmap.size());
            } else if (!o.symbol.empty()) {
                b->setText(qs(o.symbol + "\n" + o.label));
            }
            const std::string id = o.id;
            connect(b, &QPushButton::clicked, this, [this, id] { emit optionTapped(id); });
            // Three options to a row: index 4 goes to row 1, column 1.
            grid->addWidget(b, index / 3, index % 3);
            buttons_.push_back(b);
            ++index;
        }
    }
    for (std::size_t i = 0; i < buttons_.size() && i < view.options.size(); ++i) {
        setState(buttons_[i], "state", qs(view.options[i].mark));
        buttons_[i]->setEnabled(view.options[i].enabled);
    }
    aid_->setEnabled(!view.nextVisible);
    skip_->setEnabled(view.skipEnabled);
    next_->setVisible(view.nextVisible);
    status_->render(view.status);

    // Disabling or hiding a button can leave the keyboard without a usable place. Next takes the
    // focus when it first appears; otherwise a new item, or a lost focus while Next is hidden,
    // sends it to the first enabled option.
    QWidget* focused = focusWidget();
    const bool lost = !focused || !focused->isEnabled() || !focused->isVisible();
    if (view.nextVisible && !nextWasVisible) {
        next_->setFocus(Qt::OtherFocusReason);
    } else if (newItem || (lost && !view.nextVisible)) {
        for (auto* b : buttons_)
            if (b->isEnabled()) {
                b->setFocus(Qt::OtherFocusReason);
                break;
            }
    }
}

// random_ is declared before presenter_, so it exists when the presenter is given a reference to
// it; the members must keep that order. Without a generator from the caller, SystemRandom is used.
BaselineFlow::BaselineFlow(CurrentProfile& profile, const Clock& clock, Navigator& navigator, Toast& toast,
                           QWidget* stack, const std::function<void(const std::string&, QWidget*)>& addScreen,
                           std::unique_ptr<Random> random)
    : navigator_(navigator), toast_(toast), random_(random ? std::move(random) : std::make_unique<SystemRandom>()),
      presenter_(profile, clock, *random_)
{
    screen_ = std::make_unique<BaselineScreen>(stack).release();
    addScreen("baseline-assessment", screen_);
    connect(screen_, &ExerciseScreen::optionTapped, this,
            [this](const std::string& id) { run([&] { presenter_.choose(id); }); });
    connect(screen_, &ExerciseScreen::helpRequested, this, [this] { run([&] { presenter_.aid(); }); });
    connect(screen_, &ExerciseScreen::skipRequested, this, [this] { run([&] { presenter_.skip(); }); });
    connect(screen_, &ExerciseScreen::nextRequested, this, [this] {
        // run() has already drawn the view with newItem false. If the index moved, say from 1 to
        // 2, a second render moves the focus to the new item's first enabled option. It happens
        // outside run(), so it needs its own guard.
        const int before = presenter_.view().index;
        run([&] { presenter_.next(); });
        if (presenter_.running() && presenter_.view().index != before)
            guarded([this] { render(true); }, [this](const EventFailure& failure) { showFailure(failure); });
    });
    // Leaving before the end drops the observations; the profile keeps its earlier outcome.
    connect(screen_, &ExerciseScreen::backRequested, this, [this] {
        // leave() comes first: if it throws, goBack() is not reached and the failure shows in the
        // toast.
        run([&] {
            presenter_.leave();
            navigator_.goBack();
        });
    });
    connect(screen_, &ExerciseScreen::homeRequested, this, [this] {
        run([&] {
            presenter_.leave();
            navigator_.goHome();
        });
    });
}

BaselineFlow::~BaselineFlow() = default;

// There is no guard here, so exceptions reach the caller. The screen is opened before it is
// rendered, because render() judges the focus with isVisible(), which is false inside a hidden
// page.
void BaselineFlow::start()
{
    presenter_.start();
    navigator_.showScreen("baseline-assessment");
    render(true);
}

// Runs one user event, then acts on the state it left. A running observation is redrawn; otherwise
// the dashboard opens if the view asks for it, a profile was saved and this screen is still
// current. A back or home event that has already changed the screen fails that last test and is
// not navigated again.
void BaselineFlow::run(const std::function<void()>& event)
{
    guarded(
        [&] {
            event();
            if (presenter_.running()) {
                render(false);
            } else if (presenter_.view().screen == "dashboard" && !presenter_.savedProfile().is_null()
                       && navigator_.currentScreen() == "baseline-assessment") {
                navigator_.showScreen("dashboard", {.resetHistory = true});
                if (navigator_.renderDashboard)
                    navigator_.renderDashboard();
            }
        },
        [this](const EventFailure& failure) { showFailure(failure); });
}

void BaselineFlow::showFailure(const EventFailure& failure)
{
    toast_.showToast(failureText("Operazione non riuscita", failure), "error");
}

void BaselineFlow::render(bool newItem)
{
    screen_->render(presenter_.view(), newItem);
}

} // namespace nomeva::shell
