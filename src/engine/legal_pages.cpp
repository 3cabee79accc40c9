/*
 * Finds a legal text by id and turns its plain-text asset into a page of paragraphs. legalPageView
 * picks the entry, loads its asset and hands the bytes to splitParagraphs, which trims and joins
 * the lines. A missing or blank asset still gives a page, with a single notice paragraph.
 */
#include "engine/legal_pages.h"

#include "common/assets.h"

namespace nomeva {

const std::vector<LegalText>& legalTexts()
{
    static const std::vector<LegalText> texts = {
        {"terms", "Termini di Servizio", "legal/termini.txt"},
        {"privacy", "Privacy Policy", "legal/privacy.txt"},
    };
    return texts;
}

const LegalText& legalText(std::string_view id)
{
    for (const auto& text : legalTexts())
        if (text.id == id)
            return text;
    return legalTexts().front();
}

namespace {

std::string_view trimmed(std::string_view line)
{
    constexpr std::string_view blanks = " \t\r";
    const auto first = line.find_first_not_of(blanks);
    // On a blank line first is npos, and substr would throw on it.
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::vector<std::string> splitParagraphs(std::string_view text)
{
    std::vector<std::string> paragraphs;
    std::string current;
    const auto close = [&] {
        if (!current.empty())
            paragraphs.push_back(std::move(current));
        current.clear();
    };
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without '\n' has end at npos, where end + 1 wraps to 0: nothing would be
        // removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty()) {
            close();
            continue;
        }
        if (!current.empty())
            current += ' ';
        current += line;
    }
    close();
    return paragraphs;
}

LegalPageView legalPageView(std::string_view id)
{
    const LegalText& text = legalText(id);
    LegalPageView view{text.id, text.title, {}};
    if (const auto asset = loadAsset(text.assetPath))
        view.paragraphs = splitParagraphs(asset->bytes);
    if (view.paragraphs.empty())
        view.paragraphs.push_back("Il testo non è disponibile in questa copia di Nomeva.");
    return view;
}

} // namespace nomeva
