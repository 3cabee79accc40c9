/*
 * Moves stored data out as JSON, CSV or a bundle, and reads a bundle file back in. A JSON or CSV
 * export is built whole in memory, then either printed inside a JSON object or saved into the
 * folder given with --out; the bundle is printed with no wrapper. Export and import errors are
 * reported here with their own prefix and end with code 1.
 */
#include "host/cli/cli.h"

#include "common/clock.h"
#include "common/json.h"
#include "records/data_exchange.h"
#include "records/data_service.h"
#include "records/store_error.h"

#include <ostream>

namespace nomeva::cli {

namespace {

// One finished export, independent of where it goes: label is used only in the status line after
// saving, mediaType only when the text is printed.
struct ExportFile {
    std::string label;
    std::string fileName;
    std::string mediaType;
    std::string text;
};

ExportFile buildExport(Context& ctx, const std::string& kind)
{
    // The file name comes from the Context's clock, so --now changes it too.
    const TimeMs now = ctx.clock().nowMs();
    if (kind == "json")
        return {"JSON", exportJsonFileName(now), kJsonMediaType, exportJsonText(ctx.data())};
    if (kind == "csv")
        return {"CSV", exportCsvFileName(now), kCsvMediaType, getSessionsCsv(ctx.data())};
    throw CliError("Formato sconosciuto: " + kind + ". Uso: nomeva-cli export json|csv [--out CARTELLA]");
}

int exportFile(Context& ctx)
{
    const std::string out = ctx.takeOption("--out");
    const ExportFile file = buildExport(ctx, ctx.positional(0, "export json|csv [--out CARTELLA]"));
    // Without --out no export file is created; the caller gets the name, type and text to save for
    // itself.
    if (out.empty()) {
        ctx.out() << dumpJsonPretty(Json{{"fileName", file.fileName}, {"mediaType", file.mediaType}, {"text", file.text}})
                  << "\n";
        return 0;
    }
    const std::filesystem::path path = std::filesystem::path(out) / file.fileName;
    std::uintmax_t bytes = 0;
    try {
        // The day's file is replaced whole, never left half written.
        bytes = saveExportFile(path, file.text);
    } catch (const ExportError& e) {
        ctx.err() << "Errore export: " << e.what() << "\n";
        return 1;
    }
    ctx.out() << dumpJsonPretty(Json{{"fileName", file.fileName},
                                     {"path", path.string()},
                                     {"bytes", static_cast<long long>(bytes)},
                                     {"status", "Export " + file.label + " creato: " + file.fileName}})
              << "\n";
    return 0;
}

int exportBundle(Context& ctx)
{
    ctx.out() << exportBundleText(getExportBundle(ctx.data())) << "\n";
    return 0;
}

int importFile(Context& ctx)
{
    const std::string& file = ctx.positional(0, "import FILE");
    try {
        // The file is read before ctx.data() is called, so an unreadable bundle fails before the
        // store is opened.
        const Json value = readBundleFile(file);
        const ImportResult result = importBundle(ctx.data(), value);
        Json out = importResultJson(result);
        out["status"] = importStatusText(result);
        ctx.out() << dumpJsonPretty(out) << "\n";
        return 0;
    } catch (const ImportError& e) {
        ctx.err() << "Errore import: " << e.what() << "\n";
    } catch (const StoreError& e) {
        ctx.err() << "Errore import: " << e.what() << "\n";
    }
    return 1;
}

} // namespace

void addExchangeCommands(std::vector<Command>& commands)
{
    commands.push_back({{"export"}, "export json|csv [--out CARTELLA]", exportFile});
    // Typed as two adjacent words, "export bundle" comes here by the longest match, so buildExport
    // doesn't have to know that kind.
    commands.push_back({{"export", "bundle"}, "export bundle", exportBundle});
    commands.push_back({{"import"}, "import FILE", importFile});
}

} // namespace nomeva::cli
