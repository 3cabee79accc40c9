/*
 * Shows one legal text at a time in a scrolling column, swapping the content in place. open fills
 * the page through render and then has the Navigator show it. Back and home presses reach the
 * Navigator through run, which turns anything thrown into the failed signal.
 */
#include "shell/legal_page.h"

#include "engine/legal_pages.h"
#include "shell/access.h"
#include "shell/guard.h"
#include "shell/nav_row.h"
#include "shell/scroll_column.h"
#include "shell/widgets.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>


namespace nomeva::shell {

LegalPage::LegalPage(Navigator& navigator, QWidget* parent) : QWidget(parent), navigator_(navigator)
{
    setObjectName("legal-page");
    const ScrollColumn page = addScrollColumn(this, 900);
    scroll_ = page.scroll;
    auto* content = page.content;
    auto* column = page.column;

    const auto [back, home] = addNavRow(content, column, "legal-back-btn", "legal-home-btn");
    connect(back, &QPushButton::clicked, this, [this] { run([&] { navigator_.goBack(); }); });
    connect(home, &QPushButton::clicked, this, [this] { run([&] { navigator_.goHome(); }); });

    heading_ = label(content, QString(), "heading");
    heading_->setObjectName("legal-heading");
    heading_->setTextFormat(Qt::PlainText);
    makeFocusableHeading(heading_);
    column->addWidget(heading_);
    body_ = nestedLayout<QVBoxLayout>();
    body_->setSpacing(12);
    column->addLayout(body_);
    // Keeps short texts at the top; paragraphs added later go into body_, above this stretch.
    column->addStretch(1);

    prepareScreen(this);
    setScreenEntry(this, heading_);
    bindBackKey(this, back);
    // No text until one is opened: laying out pages of paragraphs nobody asked for slowed the start.
}

void LegalPage::open(const std::string& id)
{
    // Filling comes first, so if it throws, the current screen stays. open is not guarded, so the
    // exception reaches the caller.
    render(id);
    navigator_.showScreen("legal-page");
}

void LegalPage::render(const std::string& id)
{
    const LegalPageView view = legalPageView(id);
    const QString heading = QString::fromStdString(view.heading);
    heading_->setText(heading);
    setAccessibleName(heading);
    // Taken from the view, not the argument, because an unknown id is answered with a different
    // text.
    setProperty("textId", QString::fromStdString(view.id));
    auto* content = scroll_->widget();
    // Labels are added but never removed. Going from 3 paragraphs to 5 creates two; going back to
    // 3 empties and hides the last two in the loop below.
    while (paragraphs_.size() < view.paragraphs.size()) {
        auto* paragraph = label(content, QString());
        paragraph->setObjectName("legal-paragraph");
        paragraph->setTextFormat(Qt::PlainText);
        paragraph->setTextInteractionFlags(Qt::TextSelectableByMouse);
        body_->addWidget(paragraph);
        paragraphs_.push_back(paragraph);
    }
    for (std::size_t i = 0; i < paragraphs_.size(); ++i) {
        const bool used = i < view.paragraphs.size();
        paragraphs_[i]->setText(used ? QString::fromStdString(view.paragraphs[i]) : QString());
        paragraphs_[i]->setVisible(used);
    }
    // The scroll area is shared by the texts, so a new one would otherwise open at the position
    // left by the last.
    scroll_->verticalScrollBar()->setValue(0);
}

void LegalPage::run(const std::function<void()>& event)
{
    guarded(event, [this](const EventFailure& failure) { emit failed(failureText("Operazione non riuscita", failure)); });
}

} // namespace nomeva::shell
