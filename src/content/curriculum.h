#pragma once

#include "common/json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// The six exercise types, always handled in this order.
inline constexpr std::array<std::string_view, 6> kExerciseTypes{"naming",  "comprehension", "reading",
                                                                "functional", "writing",    "sfa"};

struct ExerciseTypeInfo {
    std::string id;
    std::string label;
};

const std::vector<ExerciseTypeInfo>& getExerciseTypes();
bool isExerciseType(std::string_view type);
// Callers choose their own fallback for an unknown type, so this one gives nothing.
std::optional<std::string> findExerciseTypeLabel(std::string_view type);

// The fifteen semantic fields of the corpus.
const std::vector<std::string>& getSemanticFields();

// 1 "base", 2 "intermedio", 3 "avanzato"; anything else "base".
std::string getLevelName(long long level);

// "cura_persona" -> "Cura Persona"; empty -> "Area non definita".
std::string formatFieldName(std::string_view field);

struct CurriculumStage {
    std::string type;
    std::string id;
    std::string label;
    std::string description;
    std::vector<std::string> semanticFields;
    std::vector<int> preferredLevels;
};

// The three stages of a type in stage order; empty for an unknown type.
const std::vector<CurriculumStage>& getCurriculumStages(std::string_view type);
const std::vector<CurriculumStage>& getAllCurriculumStages();
Json toJson(const CurriculumStage& stage);

struct ContentModule {
    std::string id;
    std::string label;
    std::string description;
    std::vector<std::string> semanticFields;
};

const std::vector<ContentModule>& getContentModules();
// Unknown ids give the first module.
const ContentModule& getContentModule(std::string_view id);
bool isContentModule(std::string_view id);
Json toJson(const ContentModule& module);

// First module (table order) holding the field; nothing for an empty or unknown field.
const ContentModule* findModuleForField(std::string_view field);
// The item's own non-empty `moduleId`, else the module of its `semantic_field`, else nothing.
std::optional<std::string> getItemModuleId(const Json& item);
// One entry per module that has words: the module's members plus `totalWords` and `fieldsCovered`.
Json getModuleCoverage(const Json& words);

struct PracticeProfile {
    std::string id;
    std::string label;
    std::string description;
    std::vector<std::string> semanticFields;
    std::vector<std::string> preferredModules;
    std::string defaultExerciseType;
};

const std::vector<PracticeProfile>& getPracticeProfiles();
// Unknown ids give `casa-bisogni`.
const PracticeProfile& getPracticeProfile(std::string_view id);
bool isPracticeProfileId(std::string_view id);
// Text (profile id, alias or exercise type) or a profile record with `practiceProfile` / `initialFocus`.
std::string resolvePracticeProfileId(const Json& value);
std::string getDefaultExerciseType(const Json& practiceProfile = Json("casa-bisogni"));
Json toJson(const PracticeProfile& profile);

// The four user paths; `general` is the fallback.
inline constexpr std::array<std::string_view, 4> kUserPaths{"word-retrieval", "cognitive-fitness", "reading-practice",
                                                            "general"};
bool isUserPath(std::string_view path);
// key is "pauseSuggested" or "sessionComplete"; an unknown path reads the `general` row,
// an unknown key the first one.
std::string getPathMessage(std::string_view userPath, std::string_view key);

} // namespace nomeva
