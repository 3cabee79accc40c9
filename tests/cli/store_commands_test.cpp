/*
 * Exercises the commands that save and read the profile, list sessions and look into the store,
 * together with their refusals. Most tests go through run and compare its exit code and two
 * outputs; the one about unwritable output calls runCli itself, to supply its own stream. Sessions
 * and damaged data are written directly into the store file, always in a block that closes it
 * before a command opens it.
 */
#include "cli_fixture.h"
#include "host/cli/cli.h"

#include "common/json.h"
#include "records/local_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace nomeva::cli {
namespace {

class StoreCommands : public CliTest {};

TEST_F(StoreCommands, ProfileSaveShowAndSessionsNewestFirst)
{
    const auto saved = run({"profile", "save", R"({"accessProfile":"motor-planning-fragile","nota":"x"})"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const Json profile = Json::parse(saved.out);
    EXPECT_EQ(profile["preferredInputMode"], "mixed");
    // A member given by the caller is kept as it was, next to preferredInputMode, which the input
    // did not contain.
    EXPECT_EQ(profile["nota"], "x");
    EXPECT_EQ(Json::parse(run({"profile", "show"}).out), profile);

    {
        LocalStore store(dir_ / kStoreFileName);
        store.put("sessions", Json::array({Json{{"id", "a"}, {"endedAt", "2026-01-01T00:00:00.000Z"}},
                                           Json{{"id", "b"}, {"endedAt", "2026-02-01T00:00:00.000Z"}}}));
    }
    const Json sessions = Json::parse(run({"sessions", "list"}).out);
    ASSERT_EQ(sessions.size(), 2u);
    // The list is sorted when it is read: b ended later and comes first, while the raw value under
    // store get still has a first, as it was put.
    EXPECT_EQ(sessions[0]["id"], "b");
    EXPECT_EQ(Json::parse(run({"store", "keys"}).out), Json({"user_profile", "sessions"}));
    EXPECT_EQ(Json::parse(run({"store", "get", "sessions"}).out)[0]["id"], "a");
    EXPECT_EQ(run({"store", "get", "assente"}).out, "null\n");
}

TEST_F(StoreCommands, NowFixesTheClockAndBadNowIsRefused)
{
    const auto saved = run({"--now", "2026-03-02T10:30:00+01:00", "profile", "save", "{}"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(Json::parse(saved.out)["onboardingCompletedAt"], "2026-03-02T09:30:00.000Z");

    // One case has --now as the last argument with no value after it, the other a value that is
    // not a date.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"profile", "show", "--now"},
                                                 std::vector<std::string>{"--now", "ieri", "profile", "show"}}) {
        const auto refused = run(args);
        EXPECT_EQ(refused.code, 2);
        EXPECT_NE(refused.err.find("L'opzione --now vuole una data e ora ISO 8601"), std::string::npos) << refused.err;
    }
}

TEST_F(StoreCommands, BadInputIsRefusedInItalianWithoutTouchingTheStore)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The third case is well-formed JSON nested 60000 levels deep. It must end in the ordinary
    // message, where unbounded recursion could exhaust the stack.
    const Case cases[] = {
        {{"profile", "save", "{rotto"}, "Il profilo deve essere un oggetto JSON valido."},
        {{"profile", "save", "[1]"}, "Il profilo deve essere un oggetto JSON valido."},
        {{"profile", "save", "{\"a\":" + std::string(60000, '[') + std::string(60000, ']') + "}"},
         "Il profilo deve essere un oggetto JSON valido."},
        {{"profile", "save"}, "Argomenti mancanti."},
        {{"store", "get"}, "Argomenti mancanti."},
        {{"volare"}, "Comando sconosciuto: volare"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_NE(r.code, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // No profile existed before, so null shows that none of the refused saves left one behind.
    EXPECT_EQ(run({"profile", "show"}).out, "null\n");
}

// A stream that refuses every byte, as stdout does when it is /dev/full.
class FullBuffer : public std::streambuf {
protected:
    // The buffer never sets up a put area, so each character written arrives here; returning eof
    // makes the stream go bad.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST_F(StoreCommands, OutputThatCannotBeWrittenIsAFailure)
{
    // Gives profile show and store keys something to print.
    run({"profile", "save", "{}"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"profile", "show"}, std::vector<std::string>{"store", "keys"},
          std::vector<std::string>{"--help"}}) {
        SCOPED_TRACE(args.front());
        // This call bypasses run, so the data directory has to be passed by hand.
        std::vector<std::string> full = {"--data-dir", dir_.string()};
        full.insert(full.end(), args.begin(), args.end());
        // Declared before the stream that points to it, so it is destroyed after it. Errors go to
        // a separate stream that still works, which is how the message can be checked.
        FullBuffer buffer;
        std::ostream out(&buffer);
        std::ostringstream err;
        EXPECT_EQ(runCli(full, out, err), 1);
        EXPECT_NE(err.str().find("Non è stato possibile scrivere il risultato"), std::string::npos) << err.str();
    }
}

TEST_F(StoreCommands, DamagedStoreIsKeptAsideAndSaidSo)
{
    {
        std::ofstream junk(dir_ / kStoreFileName);
        // Plain text in place of a database; the stream closes with the block, before the command
        // opens the file.
        junk << "non è un database";
    }
    const auto r = run({"store", "keys"});
    // The damage is reported on standard error, but the command still succeeds.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("li abbiamo conservati in"), std::string::npos);
    int kept = 0;
    // Each comparison adds 0 or 1, so the sum is the number of files set aside, and exactly one is
    // expected.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        kept += entry.path().filename().string().find("danneggiato") != std::string::npos;
    EXPECT_EQ(kept, 1);
}

} // namespace
} // namespace nomeva::cli
