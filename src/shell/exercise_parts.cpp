/*
 * Builds the widgets that exercise screens share and refreshes them from the presenter's view
 * data. Widgets are laid out in the constructors; later render calls push in texts, states and
 * visibility. ChoiceWork passes its parts of an ItemView to the feedback lines, options and
 * quick-phrase board, then settles the keyboard focus last. Clicks travel the other way as
 * signals, from a button through OptionButtons or QuickPhraseBoard to ChoiceWork, and change
 * nothing on screen until the next render. The picture, the options and the board remember what
 * they last showed, so an update of the same item keeps its widgets and their focus.
 */
#include "shell/exercise_parts.h"

#include "common/assets.h"
#include "shell/access.h"
#include "shell/exercise_screen.h"
#include "shell/widgets.h"

#include <QGridLayout>
#include <QIcon>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace nomeva::shell {

// Reads the bytes as UTF-8, so accented letters and emoji from the view survive the conversion.
QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Forces plain text because a QLabel otherwise guesses the format, and an item text holding a tag
// would be drawn as markup. A null or empty id leaves the label without an object name.
QLabel* plainLabel(QWidget* parent, const char* id, const QString& text)
{
    auto* l = label(parent, text);
    l->setTextFormat(Qt::PlainText);
    if (id && *id)
        l->setObjectName(id);
    return l;
}

// A property that was never set reads as an empty string, so setting "" on a fresh widget returns
// early and leaves the property unset. The repolish is needed because Qt does not re-evaluate
// property selectors by itself when a dynamic property changes.
void setState(QWidget* w, const char* property, const QString& value)
{
    if (w->property(property).toString() == value)
        return;
    w->setProperty(property, value);
    repolish(w);
}

// The picture is decoded inside the call, so the asset's bytes need not outlive it. Scaling goes
// both ways into a square box: with size 260, a 400x200 picture becomes 260x130, and so does a
// 100x50 one.
QPixmap stimulusPixmap(const std::string& path, int size)
{
    QPixmap picture;
    if (path.empty())
        return picture;
    if (const auto asset = loadAsset(path))
        picture.loadFromData(reinterpret_cast<const uchar*>(asset->bytes.data()), static_cast<uint>(asset->bytes.size()));
    if (picture.isNull() || picture.width() <= 0)
        return QPixmap();
    return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

ItemHeaderCard::ItemHeaderCard(const HeaderIds& ids, QWidget* parent) : QWidget(parent)
{
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    progress_ = child<QProgressBar>(this);
    progress_->setObjectName(ids.progress);
    // Progress must arrive as 0 to 100; QProgressBar ignores a value outside its range and keeps
    // the previous fill.
    progress_->setRange(0, 100);
    progress_->setTextVisible(false);
    progress_->setAccessibleName("Avanzamento della sessione");
    column->addWidget(progress_);
    auto* row = nestedLayout<QHBoxLayout>();
    counter_ = plainLabel(this, ids.itemCounter);
    attempts_ = plainLabel(this, ids.attemptCounter);
    row->addWidget(counter_);
    row->addWidget(attempts_);
    // Only a null pointer leaves the badge out, and level_ then stays null, which render() has to
    // check. An empty string still creates the badge, just without an object name.
    if (ids.levelBadge) {
        level_ = plainLabel(this, ids.levelBadge, "Livello: base");
        level_->setProperty("role", "badge");
        row->addWidget(level_);
    }
    row->addStretch(1);
    column->addLayout(row);
    stage_ = plainLabel(this, ids.stageBanner);
    column->addWidget(stage_);
}

void ItemHeaderCard::render(const ItemView& view)
{
    progress_->setValue(view.header.progressPercent);
    // The bar draws no text, so the percentage is given to assistive tools here.
    progress_->setAccessibleDescription(QString::number(view.header.progressPercent) + "%");
    counter_->setText(qs(view.header.itemCounter));
    attempts_->setText(qs(view.attemptCounter));
    if (level_)
        level_->setText(qs(view.header.levelBadge));
    stage_->setText(qs(view.header.stageBanner));
}

// Starts in the same state as a render without a picture: image hidden, fallback shown. Exactly
// one of the two labels is meant to be showing at a time.
StimulusPicture::StimulusPicture(const char* imageId, const char* fallbackId, QWidget* parent) : QWidget(parent)
{
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    image_ = child<QLabel>(this);
    image_->setObjectName(imageId);
    image_->setAlignment(Qt::AlignCenter);
    image_->setMinimumSize(200, 200);
    image_->hide();
    fallback_ = plainLabel(this, fallbackId, "❓");
    fallback_->setAlignment(Qt::AlignCenter);
    fallback_->setProperty("role", "emoji");
    fallback_->setAccessibleName("Simbolo dello stimolo");
    column->addWidget(image_, 0, Qt::AlignHCenter);
    column->addWidget(fallback_, 0, Qt::AlignHCenter);
}

void StimulusPicture::render(const ItemHeader& header)
{
    // Skips the reload when the path is unchanged and either the picture is up or the fallback
    // text is the same. A path that failed to load is therefore not tried again on each update.
    // isVisibleTo(this) asks whether the image itself was hidden, so the test also works while the
    // whole screen is not on display.
    if (header.imagePath == shownPath_ && (image_->isVisibleTo(this) || fallback_->text() == qs(header.fallback)))
        return;
    // Falls back first and swaps in the picture only after it has decoded. With this order a
    // missing or broken picture cannot leave the previous item's image or description behind.
    shownPath_ = header.imagePath;
    image_->clear();
    image_->setAccessibleName({});
    image_->hide();
    fallback_->setText(qs(header.fallback));
    fallback_->show();
    if (header.imagePath.empty())
        return;
    const QPixmap picture = stimulusPixmap(header.imagePath, 260);
    if (picture.isNull())
        return; // the fallback stays
    image_->setPixmap(picture);
    image_->setAccessibleName(qs(header.imageDescription));
    image_->show();
    fallback_->hide();
}

MessageLineLabel::MessageLineLabel(const char* id, const QString& accessibleName, QWidget* parent) : QLabel(parent)
{
    setObjectName(id);
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAccessibleName(accessibleName);
}

// The accessible name is fixed, for example "Esito", and takes the place of the label's text for a
// screen reader. The changing message is therefore repeated as the description.
void MessageLineLabel::render(const MessageLine& line)
{
    setText(qs(line.text));
    setAccessibleDescription(qs(line.text));
    setState(this, "state", qs(line.state));
}

Chip::Chip(const char* id, const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setObjectName(id);
    setTextFormat(Qt::PlainText);
    setProperty("role", "chip");
}

// Leaving out the variant clears an earlier one, so the chip returns to its base style.
void Chip::render(const std::string& text, const std::string& variant)
{
    setText(qs(text));
    setState(this, "variant", qs(variant));
}

QLineEdit* answerField(QWidget* parent, const char* id, const QString& accessibleName, const QString& placeholder)
{
    auto* field = child<QLineEdit>(parent);
    field->setObjectName(id);
    field->setAccessibleName(accessibleName);
    field->setPlaceholderText(placeholder);
    // Input methods must not complete, correct or predict: the text stays as the user typed it.
    field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    // Drops a completer so that the widget itself offers no suggestions; the hints above address
    // input methods only.
    field->setCompleter(nullptr);
    return field;
}

OptionButtons::OptionButtons(const char* id, QWidget* parent) : QWidget(parent)
{
    setObjectName(id);
    child<QGridLayout>(this)->setContentsMargins(0, 0, 0, 0);
}

namespace {
// Two lists lay out the same buttons when they differ at most in their marks.
bool sameButtons(const std::vector<OptionView>& a, const std::vector<OptionView>& b)
{
    // The four-iterator form also compares lengths, so a list that merely starts with the other is
    // not equal. Order counts too: the same options reshuffled cause a rebuild.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const OptionView& x, const OptionView& y) {
        return x.key == y.key && x.label == y.label && x.imagePath == y.imagePath && x.fallback == y.fallback
            && x.textOnly == y.textOnly;
    });
}
} // namespace

// Works in three steps: rebuild the buttons if the options differ, place them if they are new or
// the column count changed, then update marks and enabling. Buttons survive a change of marks
// alone, which keeps the keyboard focus in place after an answer.
void OptionButtons::render(const std::vector<OptionView>& options, bool enabled, bool oneColumn)
{
    if (!sameButtons(options, shown_)) {
        // Deletion is deferred because the render may have been set off by a click on one of these
        // very buttons, whose signal is still being delivered.
        for (auto* b : buttons_) {
            // Until the event loop deletes it, the old button must not pass for an option.
            b->hide();
            b->setObjectName({});
            b->setProperty("optionKey", {});
            b->deleteLater();
        }
        buttons_.clear();
        shown_ = options;
        for (const auto& option : options) {
            auto* b = button(this, qs(option.label));
            b->setObjectName(qs("option-" + option.key));
            b->setProperty("optionKey", qs(option.key));
            b->setProperty("variant", option.textOnly ? "text-option-btn" : "option-btn");
            b->setAccessibleName(qs(option.label));
            b->setToolTip(qs(option.label));
            if (!option.textOnly) {
                const QPixmap picture = stimulusPixmap(option.imagePath, 96);
                if (!picture.isNull()) {
                    b->setIcon(QIcon(picture));
                    // Without this the icon would be drawn at the style's default size, usually
                    // far smaller than the 96-pixel box the picture was scaled for.
                    b->setIconSize(picture.size());
                } else {
                    b->setText(qs(option.fallback + "\n" + option.label));
                }
            }
            // The key is copied into the handler, since the option belongs to the caller's list
            // and may be gone by the time of the click.
            const std::string key = option.key;
            connect(b, &QPushButton::clicked, this, [this, key] { emit tapped(key); });
            buttons_.push_back(b);
        }
        // Makes the stored value differ on purpose, so the next test succeeds and the new buttons
        // get placed. If two columns are wanted, oneColumn is false, oneColumn_ becomes true here,
        // and the block below sets it back to false and calls layOut().
        oneColumn_ = !oneColumn;
    }
    if (oneColumn != oneColumn_) {
        oneColumn_ = oneColumn;
        setState(this, "state", oneColumn ? "caa-options-grid" : "");
        layOut();
    }
    // Buttons and options run in parallel: the button at i was built from the option at i, and the
    // comparison above guarantees that this still holds.
    for (std::size_t i = 0; i < buttons_.size() && i < options.size(); ++i) {
        const OptionMark mark = options[i].mark;
        setState(buttons_[i], "state", qs(std::string(optionMarkName(mark))));
        buttons_[i]->setAccessibleDescription(mark == OptionMark::Correct ? "Scelta giusta"
                                              : mark == OptionMark::Wrong ? "Scelta non giusta"
                                                                          : "");
        // A marked option stays disabled even while the item is open, so a choice already judged
        // wrong cannot be tapped again while the others remain available.
        buttons_[i]->setEnabled(enabled && mark == OptionMark::None);
    }
}

// Fills row by row. With two columns, index 3 goes to row 1, column 1; with one column it goes to
// row 3. Taking a button out first lets the same code move existing buttons and place new ones.
void OptionButtons::layOut()
{
    auto* grid = static_cast<QGridLayout*>(layout());
    const int columns = oneColumn_ ? 1 : 2;
    int index = 0;
    for (auto* b : buttons_) {
        grid->removeWidget(b);
        grid->addWidget(b, index / columns, index % columns);
        ++index;
    }
}

void focusChoice(QWidget* screen, OptionButtons* options, QPushButton* next, const ItemView& view, bool newItem,
                 bool nextWasVisible)
{
    // Skips disabled buttons, since they cannot take the focus; when no option is enabled the
    // focus stays where it is.
    const auto firstOption = [options] {
        for (auto* b : options->buttons())
            if (b->isEnabled()) {
                b->setFocus(Qt::OtherFocusReason);
                return;
            }
    };
    if (newItem) {
        firstOption();
        return;
    }
    if (view.nextVisible && !nextWasVisible) {
        next->setFocus(Qt::OtherFocusReason);
        return;
    }
    // On an ordinary update the focus moves only if its holder is gone, disabled or hidden, as
    // when the option just tapped was marked wrong. Otherwise the user's place on the screen is
    // left alone.
    QWidget* focused = screen->focusWidget();
    if (!view.nextVisible && (!focused || !focused->isEnabled() || !focused->isVisible()))
        firstOption();
}

ChoiceWork::ChoiceWork(const std::string& prefix, const QString& nextLabel, QPushButton* stimulus,
                       bool actionsAfterOptions, QWidget* parent)
    : QWidget(parent)
{
    auto* work = child<QVBoxLayout>(this);
    work->setContentsMargins(0, 0, 0, 0);
    work->addWidget(label(this, "Feedback", "subtitle"));
    // The id strings are temporaries that last only to the end of each statement, so the child
    // constructors must copy them at once, which setObjectName does.
    feedback_ = child<MessageLineLabel>(this, (prefix + "-feedback").c_str(), "Esito");
    cues_ = child<MessageLineLabel>(this, (prefix + "-cues").c_str(), "Aiuti");
    work->addWidget(feedback_);
    work->addWidget(cues_);
    work->addWidget(label(this, "Scelta", "subtitle"));

    cue_ = helpButton(this, prefix + "-cue-btn");
    skip_ = skipButton(this, prefix + "-skip-btn");
    auto* actions = nestedLayout<QHBoxLayout>();
    // The screen supplies this button and handles its clicks; it is only placed here, and no
    // signal of ChoiceWork reports it.
    actions->addWidget(stimulus);
    actions->addWidget(cue_);
    options_ = child<OptionButtons>(this, (prefix + "-options").c_str());
    options_->setAccessibleName("Opzioni");
    if (actionsAfterOptions) {
        work->addWidget(options_);
        actions->addWidget(skip_);
        actions->addStretch(1);
        work->addLayout(actions);
    } else {
        actions->addStretch(1);
        work->addLayout(actions);
        work->addWidget(options_);
        work->addWidget(skip_, 0, Qt::AlignLeft);
    }
    quickBoard_ = child<QuickPhraseBoard>(this, (prefix + "-quick-board").c_str(), (prefix + "-quick-actions").c_str());
    work->addWidget(quickBoard_);
    next_ = nextButton(this, nextLabel, prefix + "-next-btn");
    work->addWidget(next_);
    work->addStretch(1);

    // The foot is a child of the parent rather than of this widget, so the screen can place it
    // apart from the work area. It is still rendered and wired from here.
    foot_ = child<QWidget>(parent);
    auto* foot = child<QVBoxLayout>(foot_);
    foot->setContentsMargins(0, 0, 0, 0);
    status_ = child<MessageLineLabel>(foot_, (prefix + "-status").c_str(), "Stato");
    earlyStop_ = earlyStopButton(foot_);
    foot->addWidget(status_);
    foot->addWidget(earlyStop_);

    connect(cue_, &QPushButton::clicked, this, &ChoiceWork::helpRequested);
    connect(skip_, &QPushButton::clicked, this, &ChoiceWork::skipRequested);
    connect(next_, &QPushButton::clicked, this, &ChoiceWork::nextRequested);
    connect(earlyStop_, &QPushButton::clicked, this, &ChoiceWork::earlyStopRequested);
    connect(options_, &OptionButtons::tapped, this, &ChoiceWork::optionTapped);
    connect(quickBoard_, &QuickPhraseBoard::chosen, this, &ChoiceWork::quickPhraseChosen);
}

void ChoiceWork::render(const ItemView& view, bool newItem)
{
    // Has to be read before setVisible() below, because focusChoice() recognises the closing of an
    // item by Next going from hidden to visible. isVisible() is also false while the screen itself
    // is not shown.
    const bool nextWasVisible = next_->isVisible();
    feedback_->render(view.feedback);
    cues_->render(view.cueArea);
    options_->render(view.options, view.optionsEnabled, view.optionsGridAugmentative);
    cue_->setEnabled(!view.itemClosed);
    skip_->setEnabled(view.skipEnabled);
    quickBoard_->render(view.quickPhrases);
    next_->setText(qs(view.nextLabel));
    next_->setAccessibleName(qs(view.nextLabel));
    next_->setVisible(view.nextVisible);
    status_->render(view.status);
    earlyStop_->setVisible(view.adaptiveStopVisible);
    // Comes last because the focus depends on the enabling and visibility set above; a disabled
    // button would refuse it.
    focusChoice(this, options_, next_, view, newItem, nextWasVisible);
}

CaregiverPanelCard::CaregiverPanelCard(const std::string& prefix, QWidget* parent) : QWidget(parent)
{
    setObjectName(qs(prefix + "-caregiver-panel"));
    setAccessibleName("Guida caregiver");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    title_ = plainLabel(this, (prefix + "-caregiver-title").c_str(), "Guida caregiver");
    title_->setProperty("role", "subtitle");
    intro_ = plainLabel(this, (prefix + "-caregiver-intro").c_str());
    steps_ = plainLabel(this, (prefix + "-caregiver-steps").c_str());
    transfer_ = plainLabel(this, (prefix + "-caregiver-transfer").c_str());
    medication_ = plainLabel(this, (prefix + "-caregiver-medication").c_str());
    medication_->hide();
    for (auto* l : {title_, intro_, steps_, transfer_, medication_})
        column->addWidget(l);
    hide();
}

// A hidden panel keeps its old texts; they are replaced before it is next painted, since the rest
// of this method runs whenever the panel is visible.
void CaregiverPanelCard::render(const CaregiverPanel& panel)
{
    setVisible(panel.visible);
    if (!panel.visible)
        return;
    title_->setText(qs(panel.title));
    intro_->setText(qs(panel.intro));
    QStringList steps;
    for (const auto& step : panel.steps)
        steps << QString::fromUtf8("• ") + qs(step);
    steps_->setText(steps.join('\n'));
    transfer_->setText(qs(panel.transfer));
    medication_->setText(qs(panel.medicationLine));
    medication_->setVisible(!panel.medicationLine.empty());
}

// The layout makes the note a child of this card, so it is hidden and destroyed with it. Notes
// stack below the medication line in the order they are added.
void CaregiverPanelCard::addNote(QWidget* note)
{
    layout()->addWidget(note);
}

QuickPhraseBoard::QuickPhraseBoard(const char* boardId, const char* actionsId, QWidget* parent) : QWidget(parent)
{
    setObjectName(boardId);
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = label(this, "Tavola rapida", "subtitle");
    column->addWidget(title);
    actions_ = child<QWidget>(this);
    actions_->setObjectName(actionsId);
    actions_->setAccessibleName("Tavola rapida");
    child<QGridLayout>(actions_)->setContentsMargins(0, 0, 0, 0);
    column->addWidget(actions_);
    hide();
}

void QuickPhraseBoard::render(const std::vector<QuickPhrase>& phrases)
{
    // The ids and their order alone decide whether the buttons are rebuilt, so an id must stand
    // for one fixed label, icon and category.
    std::vector<std::string> ids;
    for (const auto& p : phrases)
        ids.push_back(p.id);
    // Set before the early return, so visibility follows the current list even when the buttons
    // are kept.
    setVisible(!phrases.empty());
    if (ids == shownIds_)
        return;
    shownIds_ = ids;
    // Deferred deletion, because the click that led to this render may come from one of these
    // buttons.
    for (auto* b : actions_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        b->deleteLater();
    auto* grid = static_cast<QGridLayout*>(actions_->layout());
    int index = 0;
    for (const auto& phrase : phrases) {
        auto* b = button(actions_, qs(phrase.icon + "  " + phrase.label));
        b->setObjectName(qs("quick-phrase-" + phrase.id));
        b->setProperty("value", qs(phrase.id));
        b->setProperty("category", qs(phrase.category));
        b->setAccessibleName(qs(phrase.label));
        const std::string id = phrase.id;
        connect(b, &QPushButton::clicked, this, [this, id] { emit chosen(id); });
        // Three per row: the fourth phrase, index 3, starts row 1 at column 0.
        grid->addWidget(b, index / 3, index % 3);
        ++index;
    }
}

} // namespace nomeva::shell
