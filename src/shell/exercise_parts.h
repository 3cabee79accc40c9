#pragma once
// The pieces every exercise screen is made of. Each renders one part of the presenter's ItemView
// and reports user events as signals; none holds a practice rule.
#include "content/board.h"
#include "common/json.h"
#include "engine/item_presenter.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QPixmap;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QLineEdit;

namespace nomeva::shell {

class MessageLineLabel;
class OptionButtons;
class QuickPhraseBoard;

QString qs(const std::string& text);

// A label that shows its text literally, never as markup.
QLabel* plainLabel(QWidget* parent, const char* id, const QString& text = {});
// Sets a dynamic property the style sheet selects on, re-polishing only on a change.
void setState(QWidget* widget, const char* property, const QString& value);
// A packed picture scaled to fit `size`; a null pixmap when it is missing or cannot be decoded.
QPixmap stimulusPixmap(const std::string& path, int size);

// The item header: progress bar, item counter, attempt counter, level badge and stage banner.
// ids: the five element ids; an empty id leaves that part out.
struct HeaderIds {
    const char* progress;
    const char* itemCounter;
    const char* attemptCounter;
    const char* levelBadge;
    const char* stageBanner;
};

class ItemHeaderCard : public QWidget {
    Q_OBJECT
public:
    ItemHeaderCard(const HeaderIds& ids, QWidget* parent);
    void render(const ItemView& view);
    QLabel* attemptCounter() const { return attempts_; }

private:
    QProgressBar* progress_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* attempts_ = nullptr;
    QLabel* level_ = nullptr;
    QLabel* stage_ = nullptr;
};

// The stimulus picture with its fallback text. Pictures come from the packed content, read at
// once, so no earlier item's picture can arrive late over the current one.
class StimulusPicture : public QWidget {
    Q_OBJECT
public:
    StimulusPicture(const char* imageId, const char* fallbackId, QWidget* parent);
    void render(const ItemHeader& header);
    QLabel* image() const { return image_; }
    QLabel* fallback() const { return fallback_; }

private:
    QLabel* image_;
    QLabel* fallback_;
    std::string shownPath_;
};

// A feedback line, cue area or status line: its text (plain, never markup) and its colour state.
class MessageLineLabel : public QLabel {
    Q_OBJECT
public:
    MessageLineLabel(const char* id, const QString& accessibleName, QWidget* parent);
    void render(const MessageLine& line);
};

// A chip with a variant the style sheet colours.
class Chip : public QLabel {
    Q_OBJECT
public:
    Chip(const char* id, const QString& text, QWidget* parent);
    void render(const std::string& text, const std::string& variant = {});
};

// The answer field: no completion, correction or spell checking, so the text stays as typed.
QLineEdit* answerField(QWidget* parent, const char* id, const QString& accessibleName, const QString& placeholder);

// Option buttons of a choice: one button per option, in the order laid out, showing each
// option's mark and disabled together once the item closes.
class OptionButtons : public QWidget {
    Q_OBJECT
public:
    OptionButtons(const char* id, QWidget* parent);
    // A picture that cannot be shown gives way to the option's fallback. oneColumn: the enlarged
    // grid of the augmentative profile.
    void render(const std::vector<OptionView>& options, bool enabled, bool oneColumn = false);
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

signals:
    void tapped(const std::string& key);

private:
    void layOut();
    std::vector<QPushButton*> buttons_;
    std::vector<OptionView> shown_;
    bool oneColumn_ = false;
};

// Keyboard focus of a choice screen: a new item puts it on the first option; the close of the
// item (nextWasVisible false, the next button shown now) moves it to the next button.
void focusChoice(QWidget* screen, OptionButtons* options, QPushButton* next, const ItemView& view, bool newItem,
                 bool nextWasVisible);

// The work area shared by the choice screens (comprehension, reading, functional): feedback and
// cue lines, the options, the screen's stimulus button with "Aiuto", skip, the quick-phrase board
// and Next; its foot (status line and early stop) goes at the bottom of the screen.
class ChoiceWork : public QWidget {
    Q_OBJECT
public:
    // stimulus: the screen's listen or repeat button; actionsAfterOptions: the buttons sit below the
    // options beside skip (functional) rather than above them.
    ChoiceWork(const std::string& prefix, const QString& nextLabel, QPushButton* stimulus, bool actionsAfterOptions,
               QWidget* parent);
    QWidget* foot() const { return foot_; }
    OptionButtons* options() const { return options_; }
    void render(const ItemView& view, bool newItem);

signals:
    void optionTapped(const std::string& key);
    void helpRequested();
    void skipRequested();
    void nextRequested();
    void quickPhraseChosen(const std::string& id);
    void earlyStopRequested();

private:
    MessageLineLabel* feedback_;
    MessageLineLabel* cues_;
    OptionButtons* options_;
    QPushButton* cue_;
    QPushButton* skip_;
    QuickPhraseBoard* quickBoard_;
    QPushButton* next_;
    QWidget* foot_;
    MessageLineLabel* status_;
    QPushButton* earlyStop_;
};

// The carer's panel ("{prefix}-caregiver-panel" with -title, -intro, -steps, -transfer and the
// medication line "-medication"), shown while the view asks for it.
class CaregiverPanelCard : public QWidget {
    Q_OBJECT
public:
    CaregiverPanelCard(const std::string& prefix, QWidget* parent);
    void render(const CaregiverPanel& panel);
    // Where a screen adds its own note under the panel's texts.
    void addNote(QWidget* note);

private:
    QLabel* title_;
    QLabel* intro_;
    QLabel* steps_;
    QLabel* transfer_;
    QLabel* medication_;
};

// The quick-phrase board: hidden when the view lists no phrase.
class QuickPhraseBoard : public QWidget {
    Q_OBJECT
public:
    QuickPhraseBoard(const char* boardId, const char* actionsId, QWidget* parent);
    void render(const std::vector<QuickPhrase>& phrases);

signals:
    void chosen(const std::string& id);

private:
    QWidget* actions_;
    std::vector<std::string> shownIds_;
};

} // namespace nomeva::shell
