#pragma once

#include "shell/exercise_screen.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace nomeva::shell {

class Chip;

// The written stimulus, one element per word so that the read-aloud can highlight each.
class ReadingText : public QWidget {
    Q_OBJECT
public:
    explicit ReadingText(QWidget* parent);
    void render(const std::vector<std::string>& words, int highlight);
    // The word elements in order.
    const std::vector<QLabel*>& words() const { return labels_; }

private:
    std::vector<std::string> shown_;
    std::vector<QLabel*> labels_;
};

// The reading exercise, standard or assisted.
class ReadingScreen : public ChoiceScreen {
    Q_OBJECT
public:
    explicit ReadingScreen(QWidget* parent);

    void render(const ItemView& view, bool newItem);
    ReadingText* text() const { return text_; }

private:
    ReadingText* text_;
    Chip* stimulusMode_;
    Chip* stimulusField_;
    QWidget* assist_;
    QLabel* visualEmoji_;
    QLabel* visualLabel_;
    QLabel* caregiverHint_;
    QLabel* caregiverSteps_;
    QLabel* generalization_;
    QLabel* medication_;
    QPushButton* audio_;
};

} // namespace nomeva::shell
