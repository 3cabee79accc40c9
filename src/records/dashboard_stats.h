#pragma once

#include "common/json.h"

namespace nomeva {

class DataService;

// Every figure of the dashboard, recomputed from the stored records at the clock's now.
// What only depends on the session list comes from the data service's per-snapshot digest.
Json getDashboardStats(DataService& data);

} // namespace nomeva
