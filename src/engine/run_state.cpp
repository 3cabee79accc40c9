#include "engine/run_state.h"

#include <algorithm>
#include <iterator>

namespace nomeva {

bool isExerciseType(const std::string& type)
{
    return std::find(std::begin(kExerciseTypes), std::end(kExerciseTypes), type) != std::end(kExerciseTypes);
}

} // namespace nomeva
