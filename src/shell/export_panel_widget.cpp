/*
 * Draws a card with a report button, a foldable group of JSON and CSV actions and a status line,
 * and turns clicks into calls on the ExportPanel. Those calls go through press, which writes a
 * caught failure straight into the status line. render copies the panel's view onto the widgets,
 * while folding the technical group is handled here without the panel. The panel is held by
 * reference and must outlive the widget.
 */
#include "shell/export_panel_widget.h"

#include "shell/guard.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace nomeva::shell {

ExportPanelWidget::ExportPanelWidget(ExportPanel& panel, QWidget* parent) : QFrame(parent), panel_(panel)
{
    setObjectName("export-panel");
    setProperty("card", true);
    setAccessibleName("Export Locale");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(8);
    column->addWidget(label(this, "Export Locale", "cardTitle"));
    column->addWidget(label(this, "Genera un report leggibile dei progressi locali, pronto da stampare o salvare in PDF "
                                  "dal browser.",
                            "muted"));
    report_ = button(this, "Report PDF", "export-pdf-btn");
    connect(report_, &QPushButton::clicked, this, [this] { press([this] { panel_.reportPdf(); }); });
    column->addWidget(report_, 0, Qt::AlignLeft);

    technicalToggle_ = button(this, "▸ Export tecnico", "export-technical-toggle");
    // The triangle in the text changes with the state, so the name is set apart from it and
    // ariaExpanded carries the state.
    technicalToggle_->setAccessibleName("Export tecnico");
    technicalToggle_->setProperty("ariaExpanded", "false");
    technicalToggle_->setProperty("disclosure", true);
    column->addWidget(technicalToggle_, 0, Qt::AlignLeft);
    technical_ = child<QWidget>(this);
    auto* inner = child<QVBoxLayout>(technical_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(label(technical_, "JSON e CSV restano disponibili per raccolta dati, analisi o uso tecnico.",
                           "muted"));
    auto* row = nestedLayout<QHBoxLayout>();
    row->setSpacing(10);
    // Pairs each label and id with the ExportPanel method it calls, so a further action without
    // arguments needs just one more row.
    const struct {
        const char* text;
        const char* id;
        void (ExportPanel::*action)();
    } buttons[] = {
        {"Esporta JSON", "export-json-btn", &ExportPanel::exportJson},
        {"Esporta CSV", "export-csv-btn", &ExportPanel::exportCsv},
        {"Importa JSON", "import-json-btn", &ExportPanel::importJson},
    };
    for (const auto& b : buttons) {
        auto* widget = button(technical_, b.text, b.id);
        // Bound, not a lambda within a lambda: GCC 12's sanitizer build read the inner capture
        // of `this` wrongly there.
        connect(widget, &QPushButton::clicked, this, [this, action = b.action] { press(std::bind(action, &panel_)); });
        row->addWidget(widget);
    }
    row->addStretch(1);
    inner->addLayout(row);
    technical_->hide();
    column->addWidget(technical_);
    connect(technicalToggle_, &QPushButton::clicked, this, [this] {
        // A user can only click while the card is on screen, so isVisible gives the group's own
        // state here. Text and property follow the same flag to stay in step.
        const bool open = !technical_->isVisible();
        technical_->setVisible(open);
        technicalToggle_->setText(open ? "▾ Export tecnico" : "▸ Export tecnico");
        technicalToggle_->setProperty("ariaExpanded", open ? "true" : "false");
    });

    // The status may carry a file name or an import's message: plain text only.
    status_ = label(this, QString());
    status_->setObjectName("export-status");
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    column->addWidget(status_);
    // Runs last because it uses report_ and status_, which must both exist.
    render();
}

void ExportPanelWidget::press(const std::function<void()>& action)
{
    // The message goes to the label, not to the panel, so the next render replaces it with the
    // panel's own status.
    guarded(action, [this](const EventFailure& failure) {
        status_->setText(QString::fromStdString(failureText("Operazione non riuscita", failure)));
        status_->setProperty("state", "error");
        // Qt does not re-evaluate style sheet rules that depend on a dynamic property when it
        // changes, so the label is polished again after `state` is set.
        repolish(status_);
    });
}

void ExportPanelWidget::render()
{
    const ExportPanelView v = panel_.view();
    report_->setVisible(v.reportAvailable);
    status_->setText(QString::fromStdString(v.status));
    status_->setProperty("state", QString::fromStdString(v.statusState));
    repolish(status_);
}

} // namespace nomeva::shell
