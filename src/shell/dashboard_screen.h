/*
 * Declares a home-screen widget that draws its presenter's view through child widgets and returns
 * presses to that presenter. The build helpers each take a parent widget and a layout column to
 * fill, and the pointers and string-keyed maps keep the widgets reachable for later renders. The
 * pointers start null and own nothing, so a widget has to be built before its member is
 * dereferenced.
 */
#pragma once

#include "engine/dashboard.h"

#include <QWidget>

#include <map>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace nomeva::shell {

class WeekChart;

// The home screen (`dashboard`): renders the presenter's view and hands every press back to it.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(DashboardPresenter& presenter, QWidget* parent = nullptr);

    // Shows the presenter's current view; the focus stays where the user put it.
    void render();
    // Places a panel at the end of the collapsible area.
    void addDetailPanel(QWidget* panel);

private:
    QLabel* text(QWidget* parent, const char* id, const char* role = nullptr);
    // The layout comes back through `body` beside the returned widget, so the caller supplies a
    // QVBoxLayout pointer to receive it; `id` may stay null.
    QWidget* card(QWidget* parent, const QString& title, QVBoxLayout** body, const char* id = nullptr);
    QProgressBar* bar(QWidget* parent, const char* id, const QString& name);
    void buildActionZone(QWidget* content, QVBoxLayout* column);
    void buildCards(QWidget* content, QVBoxLayout* column);
    void buildDetails(QWidget* details, QVBoxLayout* column);
    void buildWeek(QWidget* details, QVBoxLayout* column);
    void buildProgress(QWidget* details, QVBoxLayout* column);
    void buildSupport(QWidget* details, QVBoxLayout* column);
    void buildPlan(QWidget* details, QVBoxLayout* column);
    void placeBanner(bool first);
    void renderLists(const DashboardView& v);

    // Held by reference: the presenter must outlive this widget and cannot be exchanged later.
    DashboardPresenter& presenter_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    // As with the other maps here, operator[] on an absent key inserts a null pointer, so a lookup
    // that may miss needs find().
    std::map<std::string, QLabel*> texts_;
    QWidget* firstBanner_ = nullptr;
    QPushButton* bannerStart_ = nullptr;
    QLabel* firstRunCaption_ = nullptr;
    QWidget* actionZone_ = nullptr;
    QLabel* cardsHeading_ = nullptr;
    QWidget* cardGrid_ = nullptr;
    std::map<std::string, QPushButton*> cards_;
    std::map<std::string, QLabel*> kickers_;
    QPushButton* start_ = nullptr;
    QWidget* chartCard_ = nullptr;
    WeekChart* chart_ = nullptr;
    QPushButton* detailsToggle_ = nullptr;
    QWidget* details_ = nullptr;
    QWidget* reassessBanner_ = nullptr;
    QProgressBar* sessionBar_ = nullptr;
    QProgressBar* minuteBar_ = nullptr;
    QProgressBar* dosageBar_ = nullptr;
    QWidget* weekTrack_ = nullptr;
    QWidget* signalsToggleBody_ = nullptr;
    QPushButton* signalsToggle_ = nullptr;
    QWidget* aacPanel_ = nullptr;
    QPushButton* pdf_ = nullptr;
    QPushButton* voiceToggle_ = nullptr;
    std::map<std::string, QWidget*> lists_;
    std::map<std::string, QWidget*> sections_;
};

} // namespace nomeva::shell
