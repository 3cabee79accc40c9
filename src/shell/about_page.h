#pragma once

#include "engine/navigation.h"

#include <QWidget>

#include <functional>
#include <string>

namespace nomeva::shell {

class LegalPage;

// The information page `about-page`: the notice, what Nomeva is, its grounds and the data note.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // The two links at the bottom open their texts on legal.
    AboutPage(Navigator& navigator, LegalPage& legal, QWidget* parent = nullptr);

signals:
    // A press failed; its text for the window's toast.
    void failed(const std::string& text);

private:
    void run(const std::function<void()>& event);
};

} // namespace nomeva::shell
