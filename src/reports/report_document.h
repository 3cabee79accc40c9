#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// The therapist report as a complete Italian HTML page built from an export bundle. Every
// bundle value is escaped. With chart PNG bytes, the twelve-week chart is shown as an image.
struct ReportDocument {
    std::string html;
    // The titles of the sections and cards, in the order they appear.
    std::vector<std::string> sections;
};
ReportDocument buildReportDocument(const Json& bundle, std::string_view chartPng = {});

} // namespace nomeva
