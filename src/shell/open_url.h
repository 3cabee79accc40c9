#pragma once

#include <string>
#include <string_view>

namespace nomeva::shell {

// Only web, mail and telephone addresses ever leave the application.
bool isOpenableUrl(std::string_view url);

// Hands the address to the system's default handler. Returns an empty text when it was handed
// on, else the message to show the user (a refused scheme or a handler that failed).
std::string openUrl(std::string_view url);

} // namespace nomeva::shell
