#pragma once
// What the export and report flows share: dialogs answered by the test, and a store with one
// profile and one session to export or report on.
#include "engine/export_panel.h"
#include "window_fixture.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Answers the dialogs as a user would: a chosen path, or a cancel.
class ScriptedFiles final : public nomeva::ExchangeFiles {
public:
    std::optional<std::filesystem::path> savePath;
    std::optional<std::filesystem::path> importPath;
    std::vector<std::string> suggested;

    std::optional<std::filesystem::path> chooseSavePath(const std::string& name, const std::string&) override
    {
        suggested.push_back(name);
        return savePath;
    }
    std::optional<std::filesystem::path> chooseImportFile() override { return importPath; }
};

inline void fillStore(WindowFixture& f)
{
    f.data.setDisclaimerAccepted();
    f.data.saveUserProfile(nomeva::Json{{"userPath", "general"}, {"caregiverGuideShown", true},
                                        {"baselineAssessmentObservedAt", "2026-06-14T10:00:00.000Z"}});
    f.data.saveSession(nomeva::Json{{"id", "1"}, {"type", "naming"}, {"startedAt", "2026-06-15T10:58:00.000Z"},
                                    {"endedAt", "2026-06-15T11:00:00.000Z"}, {"durationSeconds", 120},
                                    {"responses", nomeva::Json::array({nomeva::Json{{"isCorrect", true}}})}});
}
