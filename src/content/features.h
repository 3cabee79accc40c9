#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct SfaDimension {
    std::string id;
    std::string label;
    std::string icon;
    std::string prompt;
};

// The six dimensions, always in this order.
const std::vector<SfaDimension>& getSfaDimensions();
Json toJson(const SfaDimension& dimension);

// A feature set is an object keyed by dimension id ("gruppo", "uso", ...) holding one text each.
// The word's own set ("caffe" reads as "caffè"), else its field's, else the `oggetti_domestici` set.
const Json& getFeatureSet(std::string_view word, std::string_view field);
// Field sets keyed by field, in table order.
const Json& getFieldFeatureSets();
// Word sets keyed by the corpus word, as authored.
const Json& getWordFeatureSets();

} // namespace nomeva
