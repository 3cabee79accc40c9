/*
 * Prints what the planning engine makes of the stored data, as JSON. Both commands start from the
 * same PlanInputs; plan also hands a random source to startExercise, optionally seeded, while
 * priorities passes none.
 */
#include "host/cli/cli.h"

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "common/time.h"
#include "engine/session_plan.h"
#include "records/data_service.h"
#include "records/priorities.h"

#include <ostream>

namespace nomeva::cli {

namespace {

constexpr const char* kPlanUsage = "plan TIPO [--seed N]";

void printJson(Context& ctx, const Json& value)
{
    ctx.out() << dumpJsonPretty(value) << "\n";
}

std::optional<std::uint64_t> parseSeed(const std::string& text)
{
    // Up to 19 digits always fit: the largest, 9999999999999999999, is below the 64-bit limit of
    // 18446744073709551615, so stoull can't overflow. The digit test also refuses "-1", which
    // stoull would accept and wrap to a huge value.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

int plan(Context& ctx)
{
    const auto seedText = ctx.takeOption("--seed");
    const std::string& type = ctx.positional(0, kPlanUsage);
    if (!isExerciseType(type))
        throw CliError("Tipo di esercizio sconosciuto: " + type
                       + ". Usa naming, comprehension, reading, functional, writing o sfa.");
    std::optional<std::uint64_t> seed;
    // The assignment inside the condition runs only when a seed was given. It tests for presence,
    // not value, so "--seed 0" is a valid seed.
    if (!seedText.empty() && !(seed = parseSeed(seedText)))
        throw CliError("L'opzione --seed vuole un numero intero non negativo.");

    const PlanInputs inputs = readPlanInputs(ctx.data());
    SystemRandom random = seed ? SystemRandom(*seed) : SystemRandom();
    const auto started = startExercise(type, inputs, random);
    // No plan means no output at all; code 1 is the only sign.
    if (!started)
        return 1;
    // The time and day are those the plan was computed with, not a second reading of the clock
    // that could fall on another day.
    printJson(ctx, Json{{"now", toIsoTime(inputs.now)},
                        {"localDay", toDayKey(inputs.now)},
                        {"words", started->state.items},
                        {"suggestedLevel", started->state.suggestedLevel},
                        {"curriculum", started->plan.curriculum},
                        {"supportConfig", started->state.supportConfig},
                        {"thematicTrack", started->state.thematicTrack}});
    return 0;
}

int priorities(Context& ctx)
{
    const PlanInputs inputs = readPlanInputs(ctx.data());
    printJson(ctx, toJson(computePracticePriorities(inputs.profile, *inputs.sessions, *inputs.words, inputs.now)));
    return 0;
}

} // namespace

void addPlanningCommands(std::vector<Command>& commands)
{
    commands.push_back({{"plan"}, kPlanUsage, plan});
    commands.push_back({{"priorities"}, "priorities", priorities});
}

} // namespace nomeva::cli
