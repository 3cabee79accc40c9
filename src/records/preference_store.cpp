#include "records/preference_store.h"

#include "common/json.h"
#include "records/store_error.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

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
    bool found = false;
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = value;
            found = true;
        }
    if (!found)
        entries_.emplace_back(std::string(key), std::string(value));
    save();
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
    std::filesystem::create_directories(file_.parent_path(), ec);
    auto temp = file_;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw StoreError("Non è stato possibile salvare la preferenza.");
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || std::rename(temp.c_str(), file_.c_str()) != 0) {
        std::filesystem::remove(temp, ec);
        throw StoreError("Non è stato possibile salvare la preferenza.");
    }
}

} // namespace nomeva
