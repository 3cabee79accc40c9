#pragma once

#include "engine/startup_flow.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

namespace nomeva::shell {

// A choice of the first start (`motivation-select`, `support-select`): the logo, a heading, a
// lead and one large button per choice.
class StartChoiceScreen : public QWidget {
    Q_OBJECT
public:
    StartChoiceScreen(const char* id, const QString& title, const QString& lead, const std::vector<ChoiceButton>& choices,
                      QWidget* parent);

signals:
    // The value of the choice pressed.
    void chosen(const std::string& value);
};

} // namespace nomeva::shell
