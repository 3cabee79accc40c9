// The therapist report over the window: opened from the export panel, saved as PDF through
// the save dialog, printed through a replaced print dialog, replaced and closed.
#include "engine/export_panel.h"
#include "shell/app_window.h"
#include "shell/report_overlay.h"
#include "exchange_fixture.h"

#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

using namespace nomeva;

namespace {

// Reads at most size bytes. A shorter file gives a shorter string and a file that cannot be opened
// gives an empty one, so comparing with "%PDF-" fails plainly in both cases.
std::string head(const std::filesystem::path& path, std::size_t size)
{
    std::ifstream in(path, std::ios::binary);
    std::string text(size, '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

// One long test walks a single window through the life of the report, and each step builds on the
// one before. File dialogs are answered by ScriptedFiles and the print dialog by the choosePrinter
// callback, so nothing waits for a person.
class ReportFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The report text checked below contains a clock time, 13:00. A fixed zone, set before any
        // window exists, keeps it from depending on the machine; tzset() makes the C library take
        // up the new value.
        setenv("TZ", "Europe/Rome", 1);
        tzset();
    }

    void opensSavesPrintsReplacesAndCloses()
    {
        WindowFixture f;
        fillStore(f);
        // The window is handed this object's address, so it is declared first and destroyed last.
        ScriptedFiles files;
        shell::AppWindow window{f.data, f.clock, f.speech};
        window.setExchangeFiles(&files);
        window.show();
        window.start();
        // Waits, with events running, until the loading cover is gone before the first click.
        QTRY_VERIFY(!window.findChild<QWidget*>("app-loader")->isVisible());

        window.findChild<QPushButton*>("export-pdf-btn")->click();
        auto* overlay = window.findChild<shell::ReportOverlay*>("pdf-report-overlay");
        // No wait follows the click: the overlay must be there when click() returns.
        QVERIFY(overlay);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), window.rect());
        const QString text = overlay->findChild<QTextBrowser*>("pdf-report-document")->toPlainText();
        for (const char* expected : {"Report Nomeva", "Sintesi orientativa", "Sessioni recenti",
                                     "Denominazione il 15 giu 2026, 13:00."})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QCOMPARE(window.findChild<QLabel*>("export-status")->text(), QString("Report aperto."));
        // The dashboard's twelve-week chart, drawn offscreen, sits in the document as a loaded picture.
        auto* browser = overlay->findChild<QTextBrowser*>("pdf-report-document");
        const QString html = browser->toHtml();
        // The picture is embedded in the HTML as a data URL. indexOf gives -1 when there is none,
        // which the next check turns into a failure.
        const qsizetype src = html.indexOf("data:image/png;base64,");
        QVERIFY(src > 0);
        // Cuts from "data:" up to the quote that closes the attribute, leaving the exact URL under
        // which the document keeps the picture.
        const QString url = html.mid(src, html.indexOf('"', src) - src);
        // A picture that was not loaded would come back as a null image of size 0 by 0, so the
        // size check also proves that it was decoded.
        QCOMPARE(browser->document()->resource(QTextDocument::ImageResource, QUrl(url)).value<QImage>().size(),
                 QSize(1280, 440));

        // Saved through the save dialog, under the day's name.
        const std::filesystem::path folder = f.dir.path().toStdString();
        files.savePath = folder / "report.pdf";
        overlay->findChild<QPushButton*>("pdf-download-btn")->click();
        // Comparing the whole list also checks that a name was suggested exactly once so far.
        QCOMPARE(files.suggested, std::vector<std::string>{"nomeva-report-2026-06-15.pdf"});
        QCOMPARE(head(*files.savePath, 5), std::string("%PDF-"));
        auto* status = overlay->findChild<QLabel*>("pdf-report-status");
        QCOMPARE(status->text(), QString("PDF salvato: report.pdf"));

        // A folder that is not there: the failure is shown and the overlay stays.
        files.savePath = folder / "manca" / "report.pdf";
        overlay->findChild<QPushButton*>("pdf-download-btn")->click();
        QVERIFY(status->text().startsWith("Errore nel PDF: "));
        QCOMPARE(status->property("state").toString(), QString("error"));
        QVERIFY(!std::filesystem::exists(folder / "manca"));
        QVERIFY(overlay->isVisible());

        // Printing goes to the printer the dialog gave; a cancelled dialog prints nothing.
        const QString printed = QString::fromStdString((folder / "printed.pdf").string());
        // Returning false stands for a cancelled dialog. This case comes before the accepting one,
        // which creates the file whose absence is checked here.
        overlay->choosePrinter = [](QPrinter&) { return false; };
        overlay->findChild<QPushButton*>("pdf-print-btn")->click();
        QVERIFY(!QFile::exists(printed));
        // Turns the printer into a PDF writer with a known path, so printing can be checked
        // without a device.
        overlay->choosePrinter = [&](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        };
        overlay->findChild<QPushButton*>("pdf-print-btn")->click();
        QCOMPARE(head(printed.toStdString(), 5), std::string("%PDF-"));

        // Opening again replaces the overlay; closing removes it.
        window.findChild<QPushButton*>("export-pdf-btn")->click();
        // No events run between the click and this count, so a replaced overlay still waiting
        // under the window would make it two. From here the pointers overlay and status belong to
        // the old report and must not be followed.
        QCOMPARE(window.findChildren<shell::ReportOverlay*>().size(), 1);
        auto* second = window.findChild<shell::ReportOverlay*>("pdf-report-overlay");
        QVERIFY(second != overlay);
        // Closing is checked in the same way: the overlay must have left the window by the time
        // click() returns.
        second->findChild<QPushButton*>("pdf-close-btn")->click();
        QVERIFY(window.findChildren<shell::ReportOverlay*>().isEmpty());
    }
};

QTEST_MAIN(ReportFlow)
#include "report_flow.moc"
