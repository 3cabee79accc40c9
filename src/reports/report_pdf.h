#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct ReportPdf {
    std::string bytes;
    int pages = 0;
    std::vector<std::string> sections;
};

// A PDF that could not be produced; the message is Italian.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The short A4 report of an export bundle. `now` dates it when the bundle carries no
// `exportedAt`. With chart PNG bytes, the twelve-week chart follows the header.
ReportPdf buildReportPdf(const Json& bundle, TimeMs now, std::string_view chartPng = {});

// UTF-8 text in the WinAnsi encoding of the standard PDF fonts; what it cannot carry,
// including broken UTF-8, becomes "?".
std::string toWinAnsi(std::string_view utf8);

} // namespace nomeva
