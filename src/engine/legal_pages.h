#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// A text shipped with the program and reachable from the information page.
struct LegalText {
    std::string id;        // "terms", "privacy"
    std::string title;     // the link's text and the page's heading
    std::string assetPath; // plain text, paragraphs separated by a blank line
};

// In the order the links appear.
const std::vector<LegalText>& legalTexts();

// The entry with that id; an unknown id gives the first entry.
const LegalText& legalText(std::string_view id);

struct LegalPageView {
    std::string id;
    std::string heading;
    std::vector<std::string> paragraphs;
};

// The page for id (unknown: the first text). Lines inside a paragraph are joined with a space.
LegalPageView legalPageView(std::string_view id);

// Splits plain text into paragraphs at blank lines; surrounding spaces are dropped.
std::vector<std::string> splitParagraphs(std::string_view text);

} // namespace nomeva
