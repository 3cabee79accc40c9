/*
 * Lays out a short A4 report with libharu and returns it as bytes in memory. buildReportPdf walks
 * the bundle from top to bottom and sends each piece to a PdfWriter, which wraps text, breaks
 * pages and keeps the current height in a cursor shared by its drawing methods. Positions are
 * millimetres from the top left corner and become PDF points only at the library calls. Text must
 * pass through toWinAnsi before it is measured or drawn. Library errors collect in the writer and
 * surface as ReportError at its checks, the last of them in finish.
 */
#include "reports/report_pdf.h"

#include "common/assets.h"
#include "records/record_readers.h"
#include "reports/report_format.h"
#include "common/time.h"

#include <hpdf.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace nomeva {

namespace {

// One millimetre is about 2.835 points. The limits below are in millimetres, so a page offers 282
// - 15 = 267 of usable height.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kLeft = 15;
constexpr double kTextWidth = 180;
constexpr double kTop = 15;
constexpr double kBottom = 282;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kTextColour{33, 37, 41};
constexpr Rgb kHeadingColour{25, 70, 130};

enum class Face { Plain, Bold, Italic, BoldItalic };

// libharu reports errors through a callback; the first one is kept and turned into an
// exception once control is back in our code.
struct HaruError {
    HPDF_STATUS code = HPDF_OK;
};

void onHaruError(HPDF_STATUS error, HPDF_STATUS, void* data)
{
    auto* state = static_cast<HaruError*>(data);
    if (state->code == HPDF_OK)
        state->code = error;
}

struct DocFree {
    void operator()(HPDF_Doc doc) const { HPDF_Free(doc); }
};

// The application icon, read once and kept for later reports; nothing when it is missing.
const std::optional<std::string>& icon()
{
    // The static is initialised on the first call only, so a missing icon is remembered too and is
    // not looked for again in the same process.
    static const std::optional<std::string> bytes = [] {
        std::optional<Asset> asset = loadAsset("icon-192x192.png");
        return asset ? std::optional<std::string>(std::move(asset->bytes)) : std::nullopt;
    }();
    return bytes;
}

// Owns the libharu document and the page being written. paragraph and heading move the cursor,
// while textAt, rule and image draw where they are told and leave it alone, so their callers must
// advance it. The library holds the address of error_, so a writer must stay where it was
// constructed.
class PdfWriter {
public:
    PdfWriter()
        : doc_(HPDF_New(onHaruError, &error_))
    {
        if (!doc_)
            throw ReportError("Impossibile creare il PDF.");
        HPDF_SetCompressionMode(doc_.get(), HPDF_COMP_ALL);
        static constexpr std::array<const char*, 4> names{"Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
                                                          "Helvetica-BoldOblique"};
        // The order of names must match Face, because font() uses the enum value as index. The
        // handles belong to the document and are not freed separately.
        for (std::size_t i = 0; i < names.size(); ++i)
            fonts_[i] = HPDF_GetFont(doc_.get(), names[i], "WinAnsiEncoding");
        check();
        newPage();
    }

    double cursor = kTop;

    // Call this before drawing, since a page break replaces page_ and sets the cursor back to the
    // top. Content ending exactly at 282 still stays on the page.
    void ensureRoom(double height)
    {
        if (cursor + height > kBottom)
            newPage();
    }

    // Wrapped to the text width; lines 1.15 x size apart, the cursor moving `advance` per line.
    // A block that cannot fit on a fresh page goes on line by line across pages.
    void paragraph(std::string_view text, double size = 10, Face face = Face::Plain, Rgb colour = kTextColour,
                   double advance = 5)
    {
        // Conversion comes before wrapping because widths are measured on WinAnsi bytes, where one
        // byte is one character.
        const std::vector<std::string> lines = wrap(toWinAnsi(text), size, face);
        const double height = static_cast<double>(lines.size()) * advance;
        // A block that fits on one page is kept whole, moving to a fresh page if needed. At 5 mm
        // per line that covers up to 53 lines (265 of 267 mm); longer blocks start right here and
        // are split below.
        if (height <= kBottom - kTop)
            ensureRoom(height);
        std::size_t next = 0;
        while (next < lines.size()) {
            // Number of whole lines left on this page: at cursor 272 with 5 mm each, two. The
            // small addition keeps a quotient that should be exactly 2 from being truncated to 1.
            // At cursor 279 none fits, and a new page starts.
            std::size_t fits = static_cast<std::size_t>((kBottom - cursor) / advance + 1e-9);
            if (fits == 0) {
                newPage();
                continue;
            }
            fits = std::min(fits, lines.size() - next);
            // Lines sit closer together than the cursor advances: 1.15 x 10 points is about 4.06
            // mm against 5. The difference adds up to the gap below the block.
            for (std::size_t i = 0; i < fits; ++i)
                textAt(lines[next + i], kLeft, cursor + static_cast<double>(i) * 1.15 * size / kPointsPerMm, size, face,
                       colour);
            cursor += static_cast<double>(fits) * advance;
            next += fits;
        }
    }

    void heading(std::string_view text)
    {
        // The title is recorded in UTF-8 as given; only the drawn copy is converted.
        sections_.emplace_back(text);
        cursor += 2;
        paragraph(text, 13, Face::Bold, kHeadingColour, 7);
    }

    // Expects WinAnsi text, with y as the baseline in millimetres from the top. Font and colour
    // are set on every call, so nothing has to be restored after a page break. The string ends at
    // its first zero byte, and toWinAnsi writes none.
    void textAt(const std::string& winAnsi, double x, double y, double size, Face face, Rgb colour)
    {
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, font(face), static_cast<HPDF_REAL>(size));
        HPDF_Page_SetRGBFill(page_, channel(colour.r), channel(colour.g), channel(colour.b));
        HPDF_Page_TextOut(page_, points(x), fromTop(y), winAnsi.c_str());
        HPDF_Page_EndText(page_);
    }

    void rule(double y, double width, Rgb colour)
    {
        HPDF_Page_SetLineWidth(page_, points(width));
        HPDF_Page_SetRGBStroke(page_, channel(colour.r), channel(colour.g), channel(colour.b));
        HPDF_Page_MoveTo(page_, points(kLeft), fromTop(y));
        HPDF_Page_LineTo(page_, points(kLeft + kTextWidth), fromTop(y));
        HPDF_Page_Stroke(page_);
    }

    // Draws a PNG with its top left corner at (x, y); false when the bytes are no PNG.
    bool image(std::string_view png, double x, double y, double width, double height)
    {
        if (png.empty())
            return false;
        // Keeps an error recorded before this call, so that restoring it below forgets the
        // picture's failure but not an earlier one.
        const HaruError before = error_;
        HPDF_Image picture = HPDF_LoadPngImageFromMem(doc_.get(), reinterpret_cast<const HPDF_BYTE*>(png.data()),
                                                      static_cast<HPDF_UINT>(png.size()));
        if (!picture) {
            // A picture that cannot be read is left out, the report still goes on.
            error_ = before;
            // The document holds its own error state besides error_. Both must be cleared, or the
            // failed picture would still make the report fail.
            HPDF_ResetError(doc_.get());
            return false;
        }
        // PDF places an image by its lower left corner, hence y + height measured from the top.
        HPDF_Page_DrawImage(page_, picture, points(x), fromTop(y + height), points(width), points(height));
        return true;
    }

    // The last call on a writer. Errors recorded while drawing are raised before saving, since
    // drawing calls do not check on their own.
    ReportPdf finish()
    {
        check();
        if (HPDF_SaveToStream(doc_.get()) != HPDF_OK)
            check(true);
        ReportPdf out;
        out.pages = pages_;
        out.sections = sections_;
        HPDF_UINT32 size = HPDF_GetStreamSize(doc_.get());
        out.bytes.resize(size);
        HPDF_UINT32 read = size;
        // Reading starts from the beginning of the saved stream. The library writes the count it
        // delivered into read, and the buffer is then cut to that length.
        HPDF_ResetStream(doc_.get());
        HPDF_ReadFromStream(doc_.get(), reinterpret_cast<HPDF_BYTE*>(out.bytes.data()), &read);
        out.bytes.resize(read);
        check();
        return out;
    }

private:
    static HPDF_REAL points(double mm) { return static_cast<HPDF_REAL>(mm * kPointsPerMm); }
    static HPDF_REAL channel(int value) { return static_cast<HPDF_REAL>(value / 255.0); }
    // PDF measures y upwards from the bottom edge, so the distance from the top is subtracted from
    // the page height.
    HPDF_REAL fromTop(double mm) const { return static_cast<HPDF_REAL>(HPDF_Page_GetHeight(page_) - mm * kPointsPerMm); }
    HPDF_Font font(Face face) const { return fonts_[static_cast<std::size_t>(face)]; }

    // The only place that sets page_, so the constructor must run it before anything is drawn.
    // Text already placed stays on the earlier page.
    void newPage()
    {
        page_ = HPDF_AddPage(doc_.get());
        HPDF_Page_SetSize(page_, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        ++pages_;
        cursor = kTop;
        check();
    }

    void check(bool failed = false) const
    {
        if (failed || error_.code != HPDF_OK)
            throw ReportError("Errore nella creazione del PDF (codice " + std::to_string(error_.code) + ").");
    }

    double width(const std::string& winAnsi, double size, Face face) const
    {
        const HPDF_TextWidth w = HPDF_Font_TextWidth(font(face), reinterpret_cast<const HPDF_BYTE*>(winAnsi.data()),
                                                     static_cast<HPDF_UINT>(winAnsi.size()));
        // libharu gives the width in thousandths of the font size. A sum of 5000 at size 10 is 50
        // points, about 17.6 mm.
        return static_cast<double>(w.width) * size / 1000.0 / kPointsPerMm;
    }

    // Words onto lines no wider than the text width; a word wider than a line is cut by characters.
    std::vector<std::string> wrap(const std::string& text, double size, Face face) const
    {
        std::vector<std::string> lines;
        std::string line;
        const auto fits = [&](const std::string& candidate) { return width(candidate, size, face) <= kTextWidth; };
        const auto flush = [&] {
            lines.push_back(line);
            line.clear();
        };
        std::size_t from = 0;
        // An end equal to the text size is allowed, so empty text still makes one round and yields
        // one empty line. Runs of spaces collapse, because the empty words between them are
        // skipped.
        while (from <= text.size()) {
            const std::size_t end = text.find_first_of(" \n", from);
            std::string word = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
            if (!word.empty()) {
                // The width is tested with the joining space included. A word that does not fit
                // moves whole to the next line, so the character cut below acts only on words too
                // wide for a line of their own.
                if (!line.empty() && !fits(line + " " + word))
                    flush();
                if (!line.empty())
                    line += ' ';
                for (const char c : word) {
                    // Requiring a non-empty line guarantees at least one character per line, so no
                    // empty line is produced here.
                    if (!line.empty() && !fits(line + c))
                        flush();
                    line += c;
                }
            }
            if (end == std::string::npos)
                break;
            // A newline closes the line even when it is empty, which keeps blank lines between
            // paragraphs.
            if (text[end] == '\n')
                flush();
            from = end + 1;
        }
        if (!line.empty() || lines.empty())
            lines.push_back(line);
        return lines;
    }

    // Must be declared before doc_: the constructor passes its address to HPDF_New, and members
    // are destroyed in reverse order, so it is still there while the document is being freed.
    HaruError error_;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, DocFree> doc_;
    std::array<HPDF_Font, 4> fonts_{};
    HPDF_Page page_ = nullptr;
    int pages_ = 0;
    std::vector<std::string> sections_;
};

std::string orZero(const Json& object, std::string_view key) { return reportValueOr(object, key, "0"); }

void header(PdfWriter& pdf, const Json& bundle, TimeMs now)
{
    // The title moves right to 38 only when the icon was really drawn; a missing or unreadable
    // icon leaves it at the margin.
    const bool withIcon = icon() && pdf.image(*icon(), 15, 15, 18, 18);
    pdf.textAt(toWinAnsi("Report Nomeva"), withIcon ? 38 : 15, 23, 20, Face::Bold, kHeadingColour);
    const std::optional<std::string> exported = reportValue(bundle, "exportedAt");
    const std::optional<TimeMs> at = exported ? parseIsoTime(*exported) : std::nullopt;
    // An exportedAt that cannot be parsed is treated like an absent one and gives way to now.
    pdf.textAt(toWinAnsi("Generato il " + formatDateTime(at.value_or(now))), 15, 29, 9, Face::Plain, {100, 110, 120});
    // The texts above were placed at fixed heights without moving the cursor, so it is set below
    // them here before the body starts.
    pdf.cursor = 37;
    pdf.ensureRoom(3);
    pdf.rule(pdf.cursor, 0.3, {220, 226, 232});
    pdf.cursor += 4;
}

} // namespace

// Decodes one code point at a time and writes one byte for it. "è" arrives as C3 A8, decodes to
// 0xE8 and is written as that single byte. Newlines survive for wrap to break on, and tabs become
// spaces.
std::string toWinAnsi(std::string_view utf8)
{
    // Code points of the 0x80-0x9F row of Windows-1252, in byte order; 0 marks a hole.
    static constexpr std::array<char32_t, 32> high{
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The leading bits tell how many continuation bytes follow. A stray continuation byte or
        // an impossible lead gives -1 and is invalid.
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3F);
        }
        // Smallest code point each length may encode. C0 AF would decode to 0x2F, which is below
        // 0x80 for two bytes, so this overlong form is refused.
        static constexpr std::array<char32_t, 4> least{0, 0x80, 0x800, 0x10000};
        // The validity test must come first, because extra may be -1 and would index outside the
        // table.
        if (!valid || cp < least[static_cast<std::size_t>(extra)] || cp > 0x10FFFF) {
            out += '?';
            // Skips one byte only, so decoding picks up again at the next good lead byte. A broken
            // sequence can therefore leave several question marks: C0 AF gives two.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (cp == '\n' || cp == '\t') {
            out += cp == '\n' ? '\n' : ' ';
        } else if (cp < 0x20 || cp == 0x7F) {
            out += '?';
        } else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
        } else {
            char mapped = '?';
            for (std::size_t k = 0; k < high.size(); ++k)
                if (high[k] != 0 && high[k] == cp)
                    mapped = static_cast<char>(0x80 + k);
            out += mapped;
        }
    }
    return out;
}

// Sections whose data is absent are left out together with their heading, while the header and the
// closing note are always written. Throws ReportError when the PDF cannot be produced.
ReportPdf buildReportPdf(const Json& bundle, TimeMs now, std::string_view chartPng)
{
    PdfWriter pdf;
    header(pdf, bundle, now);

    if (!chartPng.empty()) {
        // The chart keeps its proportions across the text width.
        constexpr double chartHeight = 60;
        pdf.ensureRoom(chartHeight + 4);
        // An unreadable chart leaves the cursor where it was, so no gap appears in the report.
        if (pdf.image(chartPng, kLeft, pdf.cursor, kTextWidth, chartHeight))
            pdf.cursor += chartHeight + 4;
    }

    if (const Json* profile = readObject(bundle, "profile")) {
        pdf.heading("Profilo");
        pdf.paragraph("Profilo pratica: " + practiceProfileLabel(*profile));
        pdf.paragraph("Modalità accesso: " + accessProfileLabel(*profile));
        pdf.paragraph("Supporto: " + supportLevelLabel(jsonString(*profile, "supportLevel")));
        pdf.paragraph("Input preferito: " + inputModeLabel(jsonString(*profile, "preferredInputMode")));
        pdf.paragraph("Voce: " + voiceSupportLabel(jsonString(*profile, "voiceSupport")));
        pdf.paragraph("Sessioni a settimana: " + orZero(*profile, "weeklyGoalSessions"));
        pdf.paragraph("Minuti per sessione: " + reportValueOr(*profile, "preferredSessionMinutes", "20"));
    }

    if (const Json* summary = readObject(bundle, "summary")) {
        pdf.heading("Riassunto");
        pdf.paragraph("Sessioni totali: " + orZero(*summary, "totalSessions"));
        const std::optional<std::string> accuracy = reportValue(*summary, "averageAccuracy");
        pdf.paragraph("Accuratezza media: " + (accuracy ? *accuracy + "%" : std::string("n.d.")));
        pdf.paragraph("Items totali: " + orZero(*summary, "totalItems"));
        // The weekly line needs a session target, since it prints done/target, such as "3/5
        // sessioni (in corso)". Without a stored status, "in corso" is used.
        if (const Json* weekly = readObject(bundle, "weeklyProgress"))
            if (const std::optional<std::string> target = reportValue(*weekly, "sessionTarget"))
                pdf.paragraph("Settimana corrente: " + orZero(*weekly, "sessionsCompleted") + "/" + *target +
                              " sessioni (" + reportValueOr(*weekly, "status", "in corso") + ")");
    }

    const Json& typeSummaries = readList(bundle, "typeSummaries");
    if (!typeSummaries.empty()) {
        pdf.heading("Andamento per tipo");
        for (const Json& entry : typeSummaries) {
            if (!entry.is_object())
                continue;
            const std::optional<std::string> accuracy = reportValue(entry, "recentAccuracy");
            pdf.paragraph("- " + reportTypeLabel(jsonString(entry, "type")) + ": " +
                          (accuracy ? *accuracy + "%" : std::string("n.d.")) + " accuratezza, " +
                          orZero(entry, "totalSessions") + " sessioni, " + orZero(entry, "averageCues") + " aiuti medi");
        }
    }

    const SessionRefs sessions = sessionRefs(readList(bundle, "sessions"));
    if (!sessions.empty()) {
        pdf.heading("Sessioni recenti");
        // At most the first eight sessions are printed, in the order sessionRefs gives them.
        for (std::size_t i = 0; i < sessions.size() && i < 8; ++i) {
            const Json& session = *sessions[i];
            const SessionScore score = sessionScore(session);
            pdf.paragraph("- " + sessionDateTime(session) + " | " + reportTypeLabel(jsonString(session, "type")) +
                          " | " + std::to_string(score.correct) + "/" + std::to_string(score.responses) + " (" +
                          score.accuracy + ") | " +
                          formatDuration(readInteger(session, "durationSeconds", 0, 1'000'000'000).value_or(0)));
        }
    }

    const std::optional<std::string> detail = reportValueAt(bundle, "patterns.detail");
    const std::optional<std::string> focus = reportValueAt(bundle, "recommendation.focus");
    // Either text alone is enough for the section to appear.
    if (detail || focus) {
        pdf.heading("Note osservative");
        if (detail)
            pdf.paragraph(*detail);
        if (focus)
            pdf.paragraph("Prossimo focus suggerito: " + *focus);
    }

    pdf.cursor += 6;
    // The added gap may push the cursor past the bottom limit. Asking for 20 mm, five lines at 4
    // mm, then moves the note to a fresh page.
    pdf.ensureRoom(20);
    pdf.paragraph("Nomeva è uno strumento di pratica linguistica autonoma. Non formula diagnosi, non decide terapie e "
                  "non sostituisce medico, logopedista o neuropsicologo. Il report riassume dati locali di utilizzo e "
                  "osservazione, utili per orientare utente e accompagnatore nel contesto giusto.",
                  8, Face::Italic, {120, 130, 140}, 4);
    return pdf.finish();
}

} // namespace nomeva
