/*
 * Answers both lookups, from id to type and from type to traits, by scanning one constant table,
 * so the two cannot disagree.
 */
#include "engine/exercise_type.h"

namespace nomeva {

namespace {

// Table order is the canonical type order.
constexpr ExerciseTraits kTraits[] = {
    {ExerciseType::Naming, "naming", "exercise-naming", "Gli aiuti appariranno qui quando servono.", "Prossima ▶",
     "manual", true},
    {ExerciseType::Comprehension, "comprehension", "exercise-comprehension",
     "Gli aiuti contestuali appariranno qui se necessario.", "Prossima ▶", "choice", true},
    {ExerciseType::Reading, "reading", "exercise-reading", "Gli aiuti appariranno qui se la lettura richiede supporto.",
     "Prossima ▶", "choice", true},
    {ExerciseType::Functional, "functional", "exercise-functional", "Gli aiuti funzionali appariranno qui se servono.",
     "Prossimo ▶", "choice", true},
    {ExerciseType::Writing, "writing", "exercise-writing", "Gli aiuti appariranno qui se servono.", "Continua ▶",
     "manual", true},
    {ExerciseType::Sfa, "sfa", "exercise-sfa", "", "Continua ▶", "sfa", false},
};

} // namespace

// The id must match exactly, case included: "Naming" gives nothing.
std::optional<ExerciseType> parseExerciseType(std::string_view id)
{
    for (const auto& t : kTraits)
        if (id == t.id)
            return t.type;
    return std::nullopt;
}

const ExerciseTraits& exerciseTraits(ExerciseType type)
{
    for (const auto& t : kTraits)
        if (t.type == type)
            return t;
    // Reached only for a value without a row, which then gets the naming traits. The reference
    // points into static storage, so a caller may keep it.
    return kTraits[0];
}

} // namespace nomeva
