/*
 * Runs the theme command through the fixture and checks its exit codes, its output and the
 * preference file behind it. A value goes in through the command or through a PreferenceStore
 * opened on the same path, and must come back out by the other route, so both sides have to agree
 * on file name and key. The steps of the first test build on each other, as a refusal is only
 * visible against the dark stored before it.
 */
#include "cli_fixture.h"

#include "records/local_store.h"
#include "records/preference_store.h"

namespace nomeva::cli {
namespace {

class ThemeCommandsTest : public CliTest {};

TEST_F(ThemeCommandsTest, GetSetAndRefusal)
{
    // Nothing stored reads as automatic, and reading creates no practice store.
    auto r = run({"theme", "get"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "auto\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / kStoreFileName));

    for (const char* value : {"dark", "light", "auto"}) {
        r = run({"theme", "set", value});
        EXPECT_EQ(r.code, 0) << value << r.err;
        r = run({"theme", "get"});
        EXPECT_EQ(r.out, std::string(value) + "\n");
    }
    // The window reads the same file under the same key.
    run({"theme", "set", "dark"});
    EXPECT_EQ(PreferenceStore(dir_ / kPreferencesFileName).get("nomeva-theme"), "dark");

    for (const char* value : {"Dark", "blue", ""}) {
        r = run({"theme", "set", value});
        EXPECT_EQ(r.code, 1) << value;
        EXPECT_NE(r.err.find("Tema non valido"), std::string::npos) << r.err;
        EXPECT_EQ(run({"theme", "get"}).out, "dark\n") << "a refused value changes nothing";
    }
    // Leaving the value out is a usage error with code 2, while a value that is present but
    // refused gives 1.
    EXPECT_EQ(run({"theme", "set"}).code, 2); // usage
}

TEST_F(ThemeCommandsTest, AnUnknownStoredValueIsPrintedAsStored)
{
    PreferenceStore(dir_ / kPreferencesFileName).set("nomeva-theme", "seppia");
    EXPECT_EQ(run({"theme", "get"}).out, "seppia\n");
}

} // namespace
} // namespace nomeva::cli
