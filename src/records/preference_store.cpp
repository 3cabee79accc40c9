/*
 * Holds text preferences in memory and mirrors them to a JSON file. The file is read once, at
 * construction; lookups are then served from memory, and a change rewrites the whole file from the
 * entries. Edits made to the file by others after construction are therefore not seen and are
 * overwritten by the next change.
 */
#include "records/preference_store.h"

#include "common/files.h"
#include "common/json.h"
#include "records/store_error.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace nomeva {

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file))
{
    if (file_.empty())
        return;
    std::ifstream in(file_, std::ios::binary);
    if (!in)
        return;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // An unreadable file reads as empty; it is only replaced by the next explicit change.
    const auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return;
    // Values that are not strings are skipped here, so the next save drops them from the file.
    for (const auto& [key, value] : parsed->items())
        if (value.is_string())
            entries_.emplace_back(key, value.get<std::string>());
}

std::optional<std::string> PreferenceStore::get(std::string_view key) const
{
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    return std::nullopt;
}

void PreferenceStore::set(std::string_view key, std::string_view value)
{
    // A failed write leaves the entries as the file still has them.
    auto previous = entries_;
    bool found = false;
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = value;
            found = true;
        }
    if (!found)
        entries_.emplace_back(std::string(key), std::string(value));
    try {
        save();
    } catch (...) {
        // Restoring the copy also undoes a newly added key, and the rethrow lets the caller report
        // the failure.
        entries_ = std::move(previous);
        throw;
    }
}

void PreferenceStore::save() const
{
    if (file_.empty())
        return;
    Json object = Json::object();
    for (const auto& [k, v] : entries_)
        object[k] = v;
    const std::string text = dumpJsonPretty(object) + "\n";
    std::error_code ec;
    // An error while creating the folder is not raised here; the result of the write below decides
    // whether StoreError is thrown.
    std::filesystem::create_directories(file_.parent_path(), ec);
    if (writeFileAtomically(file_, text, Replace::Yes))
        throw StoreError("Non è stato possibile salvare la preferenza.");
}

} // namespace nomeva
