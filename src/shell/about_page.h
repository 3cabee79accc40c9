#pragma once

#include "engine/navigation.h"

#include <QWidget>

#include <functional>
#include <string>

namespace nomeva::shell {

// Where the two links of the information page lead.
inline constexpr const char* kTermsUrl = "https://nomeva.it/termini";
inline constexpr const char* kPrivacyUrl = "https://nomeva.it/privacy";

// The information page `about-page`: the notice, what Nomeva is, its grounds and the data note.
class AboutPage : public QWidget {
    Q_OBJECT
public:
    // openLink receives the address of a link the user pressed.
    AboutPage(Navigator& navigator, std::function<void(const std::string& url)> openLink, QWidget* parent = nullptr);

private:
    std::function<void(const std::string&)> openLink_;
};

} // namespace nomeva::shell
