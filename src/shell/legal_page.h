#pragma once

#include "engine/navigation.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace nomeva::shell {

// `legal-page`: one of the texts shipped with the program (terms, privacy), as plain paragraphs.
class LegalPage : public QWidget {
    Q_OBJECT
public:
    explicit LegalPage(Navigator& navigator, QWidget* parent = nullptr);

    // Shows the text with that id (unknown: the first) on top of the current screen's history.
    void open(const std::string& id);

signals:
    // A press failed; its text for the window's toast.
    void failed(const std::string& text);

private:
    void run(const std::function<void()>& event);
    void render(const std::string& id);

    Navigator& navigator_;
    QScrollArea* scroll_ = nullptr;
    QLabel* heading_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    std::vector<QLabel*> paragraphs_; // reused between texts; the unused ones are hidden
};

} // namespace nomeva::shell
