/*
 * Turns one bundle into a report on screen and offers it as a PDF file or a print. The constructor
 * draws the chart and lays out the HTML once. savePdf() later builds the PDF from the stored
 * bundle, time and chart, while print() sends the document that is already in the browser. Both
 * catch their failures and report them in the bar through showStatus(), so an error leaves the
 * overlay open.
 */
#include "shell/report_overlay.h"

#include "engine/export_panel.h"
#include "engine/practice_weeks.h"
#include "records/data_exchange.h"
#include "records/record_readers.h"
#include "reports/report_document.h"
#include "reports/report_format.h"
#include "reports/report_pdf.h"
#include "shell/week_chart.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QImage>
#include <QUrl>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace nomeva::shell {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

ReportOverlay::ReportOverlay(const Json& bundle, TimeMs now, ExchangeFiles* files, QWidget* parent)
    : QWidget(parent), bundle_(bundle), now_(now), files_(files)
{
    setObjectName("pdf-report-overlay");
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the grey behind the sheet would be missing.
    setAttribute(Qt::WA_StyledBackground, true);
    // Always light, whatever the theme: the report is a sheet of paper.
    setStyleSheet("#pdf-report-overlay{background:#eef2f5;}"
                  "#pdf-report-bar{background:#ffffff;border-bottom:1px solid #d8e0e8;}"
                  "#pdf-report-bar QLabel{color:#4a5560;}"
                  "#pdf-report-document{background:#ffffff;color:#1a1a1a;border:1px solid #d8e0e8;}");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = child<QWidget>(this);
    bar->setObjectName("pdf-report-bar");
    bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* row = child<QHBoxLayout>(bar);
    auto* download = button(bar, "Scarica PDF", "pdf-download-btn", true);
    auto* printButton = button(bar, "Stampa", "pdf-print-btn");
    status_ = label(bar, QString());
    status_->setObjectName("pdf-report-status");
    // Messages can carry a file name or an exception text, so a "<" in them must show as a
    // character and not be read as markup.
    status_->setTextFormat(Qt::PlainText);
    auto* close = button(bar, "Chiudi", "pdf-close-btn");
    row->addWidget(download);
    row->addWidget(printButton);
    row->addWidget(status_, 1);
    row->addWidget(close);
    column->addWidget(bar);

    // The document scrolls under the bar, at most 800 pixels wide.
    auto* sheetRow = nestedLayout<QHBoxLayout>();
    document_ = child<QTextBrowser>(this);
    document_->setObjectName("pdf-report-document");
    // A click on a link must not replace the report with another page, either inside the browser
    // or outside the program.
    document_->setOpenLinks(false);
    document_->setOpenExternalLinks(false);
    document_->setMaximumWidth(800);
    const Json* profile = readObject(bundle_, "profile");
    // A bundle without a profile object still gets a chart: an empty object takes its place.
    const QByteArray chart = weekChartPng(buildPracticeWeeks(readList(bundle_, "sessions"), profile ? *profile : Json::object(), now_));
    // The image address below and the HTML both come from these same bytes. They must stay equal,
    // or the browser would look for a picture under an address that was never registered.
    chartPng_ = chart.toStdString();
    // The document names the chart by its data address; the browser gets the picture itself.
    document_->document()->addResource(QTextDocument::ImageResource,
                                       QUrl(QString::fromLatin1("data:image/png;base64," + chart.toBase64())),
                                       QImage::fromData(chart, "PNG"));
    document_->setHtml(fromUtf8(buildReportDocument(bundle_, chartPng_).html));
    sheetRow->addWidget(document_);
    column->addLayout(sheetRow, 1);

    connect(download, &QPushButton::clicked, this, [this] { savePdf(); });
    connect(printButton, &QPushButton::clicked, this, [this] { print(); });
    // The click comes from a button inside this overlay, so deleting the overlay here would
    // destroy the sender in the middle of its own signal. It is hidden and detached at once, and
    // deleted when control is back in the event loop.
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        setParent(nullptr);
        deleteLater();
    });
    auto* printKey = child<QShortcut>(this, QKeySequence::Print);
    connect(printKey, &QShortcut::activated, this, [this] { print(); });

    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

// The state property is there for style rules to match. Qt does not check such rules again when a
// property changes, hence the repolish.
void ReportOverlay::showStatus(const QString& text, const char* state)
{
    status_->setText(text);
    status_->setProperty("state", state);
    repolish(status_);
}

// With no file service, or when no path is chosen, it returns without touching the status line.
void ReportOverlay::savePdf()
{
    try {
        if (!files_)
            return;
        const std::string name = reportFileName(now_);
        const auto path = files_->chooseSavePath(name, "application/pdf");
        if (!path)
            return;
        // The PDF is complete in memory before the file is written, so a failure while building it
        // never reaches saveExportFile().
        const ReportPdf pdf = buildReportPdf(bundle_, now_, chartPng_);
        saveExportFile(*path, pdf.bytes);
        showStatus(fromUtf8("PDF salvato: " + path->filename().string()), "info");
    } catch (const std::exception& e) {
        // The overlay stays open and says why the file is not there.
        showStatus(fromUtf8(std::string("Errore nel PDF: ") + e.what()), "error");
    } catch (...) {
        showStatus("Errore nel PDF.", "error");
    }
}

void ReportOverlay::print()
{
    // Exceptions must not leave a slot and run into Qt's event loop, so they end here as a status
    // text.
    try {
        // Only the document is printed, never the bar or the window behind.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // An empty choosePrinter counts as a cancelled dialog. A4 is set first, so the dialog
        // starts from it.
        if (!choosePrinter || !choosePrinter(printer))
            return;
        document_->document()->print(&printer);
    } catch (...) {
        showStatus("Errore nella stampa.", "error");
    }
}

} // namespace nomeva::shell
