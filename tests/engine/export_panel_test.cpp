/*
 * Drives the export panel's report and import actions and reads the outcome from panel.view(),
 * with preset file choices in place of dialogs. The tests work on the fixture's data, profile and
 * panel, so an import can be followed from a JSON file to the profile in use.
 */
#include "engine/export_panel.h"

#include "records/data_exchange.h"

#include "../records/store_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace nomeva {
namespace {

using testing::StoreTest;

// Both choosers return the same path, so a test sets it before the call; while unset they return
// an empty optional.
class AnsweredFiles final : public ExchangeFiles {
public:
    std::optional<std::filesystem::path> path;
    std::optional<std::filesystem::path> chooseSavePath(const std::string&, const std::string&) override { return path; }
    std::optional<std::filesystem::path> chooseImportFile() override { return path; }
};

class ExportPanelTest : public StoreTest {
protected:
    // The body runs once the members are built, so the address of files is valid although it is
    // declared after panel.
    ExportPanelTest() { panel.setFiles(&files); }
    CurrentProfile profile{data};
    ExportPanel panel{data, profile};
    AnsweredFiles files;
};

TEST_F(ExportPanelTest, ReportOpensFromTheBundleOrShowsWhyNot)
{
    EXPECT_FALSE(panel.view().reportAvailable);
    panel.reportPdf();
    EXPECT_EQ(panel.view().status, kExportStatusInitial);

    Json opened;
    panel.openReport = [&](const Json& bundle) { opened = bundle; };
    EXPECT_TRUE(panel.view().reportAvailable);
    panel.reportPdf();
    EXPECT_EQ(opened["app"]["name"], "Nomeva");
    EXPECT_EQ(panel.view().status, "Report aperto.");

    panel.openReport = [](const Json&) { throw std::runtime_error("stampante assente"); };
    panel.reportPdf();
    EXPECT_EQ(panel.view().status, "Errore nel report: stampante assente");
    EXPECT_EQ(panel.view().statusState, "error");
}

TEST_F(ExportPanelTest, ImportMakesTheStoredProfileCurrentAndRefreshesOnlyOnSuccess)
{
    int refreshed = 0;
    panel.onImported = [&] { ++refreshed; };
    files.path = dir.path() / "in.json";
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before importJson reads it.
    std::ofstream(*files.path) << R"({"app":{"name":"Nomeva"},"profile":{"weeklyGoalSessions":6}})";
    panel.importJson();
    EXPECT_EQ(panel.view().status, "Import completato: profilo importato, 0 sessioni nuove, 0 già presenti.");
    EXPECT_EQ(profile.get()["weeklyGoalSessions"], 6);
    // The stored profile, with the defaults saving adds, is the one in use.
    EXPECT_EQ(profile.get()["accessProfile"], "standard-guided");
    EXPECT_EQ(refreshed, 1);

    std::ofstream(*files.path, std::ios::trunc) << "{";
    panel.importJson();
    // rfind at position 0 is a prefix test; the rest of the message is left free.
    EXPECT_EQ(panel.view().status.rfind("Errore import: Il file non è un JSON leggibile", 0), 0u);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(profile.get()["weeklyGoalSessions"], 6);
}

} // namespace
} // namespace nomeva
