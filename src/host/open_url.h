#pragma once

#include <string_view>

namespace nomeva::host {

// Only these schemes ever leave the application.
bool isOpenableUrl(std::string_view url);

// Opens the address with the system's default handler; anything else is ignored.
bool openUrl(std::string_view url);

} // namespace nomeva::host
