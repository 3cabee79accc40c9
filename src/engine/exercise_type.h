#pragma once

#include <optional>
#include <string_view>

namespace nomeva {

// The six exercise types, in their canonical order.
enum class ExerciseType { Naming, Comprehension, Reading, Functional, Writing, Sfa };

// What tells the types apart where every exercise looks alike.
struct ExerciseTraits {
    ExerciseType type;
    const char* id;
    const char* screen;
    const char* idleCueText;
    const char* nextLabel;
    const char* inputMode;   // the input mode of a new item
    bool attemptCounter;     // the screen shows "Tentativo {n}"
};

// Nothing for a type outside the six.
std::optional<ExerciseType> parseExerciseType(std::string_view id);
const ExerciseTraits& exerciseTraits(ExerciseType type);

} // namespace nomeva
