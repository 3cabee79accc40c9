#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nomeva {

class DataService;

inline constexpr const char* kJsonMediaType = "application/json;charset=utf-8";
inline constexpr const char* kCsvMediaType = "text/csv;charset=utf-8";

// A bundle larger than this is refused before it is read: the records of a long practice
// history take a few megabytes.
inline constexpr std::uintmax_t kMaxImportBytes = 64ull * 1024 * 1024;

inline constexpr const char* kInvalidDataMessage = "Il file non contiene dati validi.";
inline constexpr const char* kNotNomevaMessage = "Il file non proviene da Nomeva.";

// A refused import; the message is Italian and is shown after "Errore import: ".
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The profile, the current statistics and every session, newest first.
Json getExportBundle(DataService& data);
// The bundle as the export file holds it: two-space indent, no final line end.
std::string exportBundleText(const Json& bundle);
// exportBundleText(getExportBundle(data)), without copying the session history.
std::string exportJsonText(DataService& data);
// One quoted row per session, newest first, after the header; no final line end.
std::string getSessionsCsv(DataService& data);
std::string sessionsCsv(const Json& sessions);

std::string exportJsonFileName(TimeMs now);
std::string exportCsvFileName(TimeMs now);

// A file that could not be written; the message is Italian.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the text to a temporary name beside the path and renames it into place, replacing
// the file there; returns the size found on disk afterwards. Throws ExportError unless the
// whole file is really there.
std::uintmax_t saveExportFile(const std::filesystem::path& path, std::string_view text);

struct ImportResult {
    bool profileImported = false;
    long long sessionsImported = 0;
    long long sessionsDuplicate = 0;
    // Elements of `sessions` that are not records.
    long long sessionsSkipped = 0;
};

// The three documented members, then `sessionsSkipped` when some element was skipped.
Json importResultJson(const ImportResult& result);
// "Import completato: profilo importato, 2 sessioni nuove, 0 già presenti."
std::string importStatusText(const ImportResult& result);

// Parses the text of a bundle file. Too large or too deeply nested text is refused with
// kInvalidDataMessage before it is parsed; text that is not JSON with the parser's position.
Json parseBundleText(std::string_view text);
// Reads and parses a bundle file, refusing an oversized one without reading it.
Json readBundleFile(const std::filesystem::path& file);

// Checks the whole value first, then writes the profile and the new sessions in one store
// transaction: a refused or failed import changes nothing. Throws ImportError or StoreError.
ImportResult importBundle(DataService& data, const Json& value);

} // namespace nomeva
