#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPrinter;
class QTextBrowser;

namespace nomeva {
class ExchangeFiles;
}

namespace nomeva::shell {

// The therapist report over the whole window: a bar that stays at the top, then the document
// on a white sheet. It keeps the bundle it was opened with; the PDF is built from that.
class ReportOverlay : public QWidget {
    Q_OBJECT
public:
    ReportOverlay(const Json& bundle, TimeMs now, ExchangeFiles* files, QWidget* parent);

    // Asks where to print; false when cancelled. The print dialog unless a test replaces it.
    std::function<bool(QPrinter&)> choosePrinter;

    void savePdf();
    void print();

private:
    void showStatus(const QString& text, const char* state);

    Json bundle_;
    TimeMs now_;
    // The twelve-week chart of the dashboard, drawn once for the document and the PDF.
    std::string chartPng_;
    ExchangeFiles* files_;
    QTextBrowser* document_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace nomeva::shell
