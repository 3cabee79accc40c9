/*
 * Shows stored keys, values, the profile and the sessions, and saves a profile given as JSON. The
 * handlers go through the data service and print with one shared helper, so the output has one
 * form throughout. A key or profile that does not exist is no error: it prints null and returns 0.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "records/data_service.h"

#include <ostream>

namespace nomeva::cli {

namespace {

void printJson(Context& ctx, const Json& value)
{
    ctx.out() << dumpJsonPretty(value) << "\n";
}

int storeKeys(Context& ctx)
{
    printJson(ctx, ctx.data().store().keys());
    return 0;
}

int storeGet(Context& ctx)
{
    const std::string& key = ctx.positional(0, "store get CHIAVE");
    const auto value = ctx.data().store().get(key);
    printJson(ctx, value ? *value : Json(nullptr));
    return 0;
}

int profileShow(Context& ctx)
{
    const auto profile = ctx.data().getUserProfile();
    printJson(ctx, profile ? *profile : Json(nullptr));
    return 0;
}

int profileSave(Context& ctx)
{
    const std::string& text = ctx.positional(0, "profile save JSON");
    const auto parsed = parseJson(text);
    // Arrays, numbers and null are valid JSON too, so parsing alone is not enough; they are
    // refused before anything is saved. What gets printed is the profile that the save returns,
    // not the input.
    if (!parsed || !parsed->is_object())
        throw CliError("Il profilo deve essere un oggetto JSON valido.");
    printJson(ctx, ctx.data().saveUserProfile(*parsed));
    return 0;
}

int sessionsList(Context& ctx)
{
    printJson(ctx, *ctx.data().getSessions());
    return 0;
}

} // namespace

void addStoreCommands(std::vector<Command>& commands)
{
    commands.push_back({{"store", "keys"}, "store keys", storeKeys});
    commands.push_back({{"store", "get"}, "store get CHIAVE", storeGet});
    commands.push_back({{"profile", "show"}, "profile show", profileShow});
    commands.push_back({{"profile", "save"}, "profile save JSON", profileSave});
    commands.push_back({{"sessions", "list"}, "sessions list", sessionsList});
}

} // namespace nomeva::cli
