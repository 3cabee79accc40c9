/*
 * Carries out the export, import and report actions and turns their outcome into one status line.
 * Both exports run through a shared helper that builds the text, asks for a path and writes the
 * file. Errors raised while doing the work become a status message, while a cancelled dialog
 * leaves the previous status standing. Export and import do nothing until a file source is set,
 * nor does the report until it has an opener.
 */
#include "engine/export_panel.h"

#include "records/data_exchange.h"

#include <exception>
#include <new>

namespace nomeva {

namespace {

// Rethrows the exception to sort it by type, so `error` must not be null. The memory case comes
// before its base class, which would otherwise catch it.
std::string messageOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "memoria insufficiente.";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "errore sconosciuto.";
    }
}

} // namespace

ExportPanel::ExportPanel(DataService& data, CurrentProfile& profile) : data_(data), profile_(profile) {}

ExportPanelView ExportPanel::view() const
{
    return {status_, statusState_, static_cast<bool>(openReport)};
}

void ExportPanel::show(std::string status, const char* state)
{
    status_ = std::move(status);
    statusState_ = state;
    if (onChanged)
        onChanged();
}

void ExportPanel::exportFile(const char* label, const std::function<std::string()>& content,
                             const std::string& fileName, const char* mediaType)
{
    if (!files_)
        return;
    // The text is built before the dialog opens, so a failure to build it is reported without
    // first asking for a file name.
    std::string text;
    try {
        text = content();
    } catch (...) {
        show(std::string("Errore export: ") + messageOf(std::current_exception()), "error");
        return;
    }
    const auto path = files_->chooseSavePath(fileName, mediaType);
    if (!path)
        return;
    try {
        saveExportFile(*path, text);
        show(std::string("Export ") + label + " creato: " + path->filename().string(), "info");
    } catch (...) {
        show(std::string("Errore export: ") + messageOf(std::current_exception()), "error");
    }
}

void ExportPanel::exportJson()
{
    exportFile("JSON", [this] { return exportJsonText(data_); },
               exportJsonFileName(data_.clock().nowMs()), kJsonMediaType);
}

void ExportPanel::exportCsv()
{
    exportFile("CSV", [this] { return getSessionsCsv(data_); }, exportCsvFileName(data_.clock().nowMs()),
               kCsvMediaType);
}

void ExportPanel::importJson()
{
    if (!files_)
        return;
    const auto file = files_->chooseImportFile();
    if (!file)
        return;
    try {
        const ImportResult result = importBundle(data_, readBundleFile(*file));
        // The profile is read back from the store so that the copy in memory matches the imported
        // data before `onImported` refills the screen. Without a stored object it becomes an empty
        // one.
        const auto stored = data_.getUserProfile();
        profile_.set(stored && stored->is_object() ? *stored : Json::object());
        if (onImported)
            onImported();
        // Comes last, so success is announced only once the reading, the import and the refill
        // have all gone through.
        show(importStatusText(result), "info");
    } catch (...) {
        show("Errore import: " + messageOf(std::current_exception()), "error");
    }
}

void ExportPanel::reportPdf()
{
    if (!openReport)
        return;
    try {
        openReport(getExportBundle(data_));
        show("Report aperto.", "info");
    } catch (...) {
        show("Errore nel report: " + messageOf(std::current_exception()), "error");
    }
}

} // namespace nomeva
