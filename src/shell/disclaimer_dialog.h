#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace nomeva::shell {

// The notice of the first start (`first-run-disclaimer`): it can only be left through its button,
// which is enabled once the box is ticked.
class DisclaimerDialog : public QDialog {
    Q_OBJECT
public:
    explicit DisclaimerDialog(QWidget* parent);
    // Opens or hides the notice as start-up asks; while it is asked for, a reject opens it again.
    void render(bool visible, bool acceptEnabled);
    QCheckBox* checkBox() const { return check_; }
    QPushButton* acceptButton() const { return accept_; }

signals:
    void checkToggled(bool on);
    void acceptPressed();

private:
    QCheckBox* check_;
    QPushButton* accept_;
    bool wanted_ = false;
};

} // namespace nomeva::shell
