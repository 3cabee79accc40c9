/*
 * Declares the screen that closes a session. render() supplies its contents, and the signals tell
 * the owner about an answer or a wish to leave.
 */
#pragma once

#include "engine/item_view.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace nomeva::shell {

class MessageLineLabel;

// The close of a session: its figures, the note and the generalisation question.
class SummaryScreen : public QWidget {
    Q_OBJECT
public:
    explicit SummaryScreen(QWidget* parent);
    void render(const SummaryView& summary, const MessageLine& status);

signals:
    // Carries "yes", "partly" or "no", the same keys that render() compares with the view's
    // selected answer.
    void generalizationAnswered(const std::string& value);
    void homeRequested();
    void backRequested();

private:
    QLabel* heading_;
    QLabel* accuracy_;
    QLabel* correct_;
    QLabel* cues_;
    QLabel* duration_;
    QLabel* note_;
    // In the order they appear in the row.
    std::vector<QPushButton*> answers_;
    QLabel* feedback_;
    MessageLineLabel* status_;
};

} // namespace nomeva::shell
