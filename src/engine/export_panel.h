#pragma once

#include "common/json.h"
#include "engine/current_profile.h"
#include "records/data_service.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nomeva {

// Where the panel's files come from and go: the window asks with dialogs, tests answer.
class ExchangeFiles {
public:
    virtual ~ExchangeFiles() = default;
    // The path to save a file under, the suggested name prefilled; nothing when cancelled.
    virtual std::optional<std::filesystem::path> chooseSavePath(const std::string& suggestedName,
                                                                const std::string& mediaType) = 0;
    // A ".json" file to import; nothing when cancelled.
    virtual std::optional<std::filesystem::path> chooseImportFile() = 0;
};

inline constexpr const char* kExportStatusInitial = "Nessun export eseguito in questa sessione.";

struct ExportPanelView {
    std::string status = kExportStatusInitial;
    // "info" or "error".
    std::string statusState = "info";
    // The "Report PDF" button shows once a report can be opened.
    bool reportAvailable = false;
};

// The export panel of the dashboard: JSON and CSV export, bundle import, the report button.
// One method per button; the menu may call them too.
class ExportPanel {
public:
    ExportPanel(DataService& data, CurrentProfile& profile);

    void setFiles(ExchangeFiles* files) { files_ = files; }

    // After an import: the dashboard is filled again.
    std::function<void()> onImported;
    // Opens the therapist report built from a bundle; throws with a message on failure.
    std::function<void(const Json& bundle)> openReport;
    std::function<void()> onChanged;

    void exportJson();
    void exportCsv();
    void importJson();
    void reportPdf();

    ExportPanelView view() const;

private:
    void exportFile(const char* label, const std::function<std::string()>& content, const std::string& fileName,
                    const char* mediaType);
    void show(std::string status, const char* state);

    DataService& data_;
    CurrentProfile& profile_;
    ExchangeFiles* files_ = nullptr;
    std::string status_ = kExportStatusInitial;
    std::string statusState_ = "info";
};

} // namespace nomeva
