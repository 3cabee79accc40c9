#pragma once

#include "engine/caregiver_guide.h"
#include "engine/navigation.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace nomeva::shell {

// The caregiver guide screen `caregiver-guide`: one step at a time, from the presenter.
class CaregiverGuidePage : public QWidget {
    Q_OBJECT
public:
    // guarded runs a user event so that nothing thrown leaves the slot.
    CaregiverGuidePage(CaregiverGuide& guide, Navigator& navigator,
                       std::function<void(const std::function<void()>&)> guarded, QWidget* parent = nullptr);

    void render();

private:
    CaregiverGuide& guide_;
    Navigator& navigator_;
    std::function<void(const std::function<void()>&)> guarded_;
    QLabel* counter_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* prev_ = nullptr;
    QPushButton* next_ = nullptr;
};

} // namespace nomeva::shell
