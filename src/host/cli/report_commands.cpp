/*
 * Builds the report in an HTML and a PDF form from one export bundle and prints a JSON summary of
 * both. Both forms are built on each run, whether or not a path was given; the options only decide
 * which of them is written to disk. The three expected kinds of failure become a message on the
 * error stream and exit code 1.
 */
#include "host/cli/cli.h"

#include "common/clock.h"
#include "common/json.h"
#include "records/data_exchange.h"
#include "records/store_error.h"
#include "reports/report_document.h"
#include "reports/report_format.h"
#include "reports/report_pdf.h"

#include <ostream>

namespace nomeva::cli {

namespace {

int report(Context& ctx)
{
    const std::string htmlPath = ctx.takeOption("--html");
    const std::string pdfPath = ctx.takeOption("--pdf");
    try {
        const Json bundle = getExportBundle(ctx.data());
        const ReportDocument document = buildReportDocument(bundle);
        const ReportPdf pdf = buildReportPdf(bundle, ctx.clock().nowMs());
        Json out{{"fileName", reportFileName(ctx.clock().nowMs())},
                 {"sections", document.sections},
                 {"pdfSections", pdf.sections},
                 {"pages", pdf.pages}};
        // Each file is replaced whole or left as it was.
        if (!htmlPath.empty()) {
            // Both forms are complete before this first write, so a failure while building leaves
            // the target files untouched. The summary comes last and names just the paths that
            // were written.
            saveExportFile(htmlPath, document.html);
            out["html"] = htmlPath;
        }
        if (!pdfPath.empty()) {
            saveExportFile(pdfPath, pdf.bytes);
            out["pdf"] = pdfPath;
        }
        ctx.out() << dumpJsonPretty(out) << "\n";
        return 0;
    } catch (const ReportError& e) {
        ctx.err() << "Errore nel report: " << e.what() << "\n";
    } catch (const ExportError& e) {
        ctx.err() << "Errore nel report: " << e.what() << "\n";
    } catch (const StoreError& e) {
        ctx.err() << "Errore nel report: " << e.what() << "\n";
    }
    return 1;
}

} // namespace

void addReportCommands(std::vector<Command>& commands)
{
    commands.push_back({{"report"}, "report [--html FILE] [--pdf FILE]", report});
}

} // namespace nomeva::cli
