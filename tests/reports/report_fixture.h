#pragma once
// What the report tests share: dates read in Rome's local time, and counting parts of a text.
#include "common/time_zone.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace nomeva::testing_reports {

inline std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The report formats dates in the local time zone.
class RomeTimeTest : public ::testing::Test {
protected:
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
};

} // namespace nomeva::testing_reports
