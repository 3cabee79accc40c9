#pragma once

#include "engine/menu.h"

#include <QFrame>
#include <QWidget>

#include <functional>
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
    // A press outside the panel, on the backdrop or the bare top bar.
    void pressOutside();

signals:
    // A press failed; its text for the window's toast.
    void failed(const std::string& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void run(const std::function<void()>& event);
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
