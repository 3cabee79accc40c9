/*
 * Checks the legal texts looked up by id and the splitter that turns raw text into paragraphs. The
 * view built for an id is compared with the raw text found for that id, so both lookups have to
 * fall back to the first text in the same way.
 */
#include "engine/legal_pages.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

TEST(LegalPages, BothTextsShipWithTheProgramAndAnUnknownIdGivesTheFirst)
{
    ASSERT_EQ(legalTexts().size(), 2u);
    const struct {
        const char* id;
        const char* heading;
        const char* mentions; // a phrase each text must carry
    } cases[] = {
        {"terms", "Termini di Servizio", "dispositivo medico"},
        {"privacy", "Privacy Policy", "it.nomeva.app"},
        {"unknown", "Termini di Servizio", "dispositivo medico"},
        {"", "Termini di Servizio", "dispositivo medico"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const LegalPageView view = legalPageView(c.id);
        EXPECT_EQ(view.heading, c.heading);
        EXPECT_EQ(view.id, legalText(c.id).id);
        ASSERT_GE(view.paragraphs.size(), 3u);
        bool found = false;
        for (const auto& p : view.paragraphs) {
            EXPECT_FALSE(p.empty());
            // A newline left inside a paragraph would mean that wrapped source lines were not
            // joined.
            EXPECT_EQ(p.find('\n'), std::string::npos);
            found = found || p.find(c.mentions) != std::string::npos;
        }
        EXPECT_TRUE(found);
    }
    EXPECT_NE(legalPageView("terms").paragraphs, legalPageView("privacy").paragraphs);
}

TEST(LegalPages, ParagraphsBreakAtBlankLinesOnly)
{
    // The CRLF and the indentation collapse into one space, and a line of just spaces and tabs
    // counts as blank, so the whole gap makes one break.
    EXPECT_EQ(splitParagraphs("Prima riga\r\n  seconda riga  \n\n \t\nAltro paragrafo.\n"),
              (std::vector<std::string>{"Prima riga seconda riga", "Altro paragrafo."}));
    EXPECT_EQ(splitParagraphs("Senza a capo finale"), (std::vector<std::string>{"Senza a capo finale"}));
    EXPECT_TRUE(splitParagraphs("\n\n  \n").empty());
}

} // namespace
} // namespace nomeva
