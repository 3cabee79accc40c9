#pragma once

#include "engine/menu.h"

#include <QFrame>
#include <QWidget>

#include <map>
#include <string>

class QPushButton;

namespace nomeva::shell {

// The menu panel `menu-dropdown` with its backdrop, laid over the window under the top bar.
// Every press goes to the presenter; render() shows its view.
class MenuPanel : public QFrame {
    Q_OBJECT
public:
    // toggle: the top bar's menu button; page: the area the backdrop covers and blurs.
    MenuPanel(MenuPresenter& presenter, QPushButton* toggle, QWidget* page, QWidget* parent);

    void render();
    // Places the panel and the backdrop after the window changed size.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void renderThemeButtons();

    MenuPresenter& presenter_;
    QPushButton* toggle_;
    QWidget* page_;
    QWidget* backdrop_ = nullptr;
    std::map<std::string, QPushButton*> themeButtons_;
    QPushButton* first_ = nullptr;
    bool wasOpen_ = false;
};

} // namespace nomeva::shell
