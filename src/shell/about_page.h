#pragma once

#include "engine/navigation.h"

#include <QWidget>

namespace nomeva::shell {

class LegalPage;

// The information page `about-page`: the notice, what Nomeva is, its grounds and the data note.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // The two links at the bottom open their texts on legal.
    AboutPage(Navigator& navigator, LegalPage& legal, QWidget* parent = nullptr);
};

} // namespace nomeva::shell
