#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// Names of the tables a catalogue dump can show, in a fixed order.
const std::vector<std::string>& catalogTableNames();

// A table as JSON with the catalogue's member names: a list of records in table order, except
// "stages" (an object keyed by exercise type) and "features" (an object with `fields` and `words`).
// Nothing for an unknown name.
std::optional<Json> getCatalogTable(std::string_view name);

} // namespace nomeva
