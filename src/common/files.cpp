/*
 * Puts files in place so that an interrupted write does not leave a half-written file under the
 * final name. The bytes go to a temporary file in the target's folder, are flushed to disk, and
 * only then is the file moved to its name; moving first could expose a name whose content is not
 * yet stored. Windows and POSIX each have their own writeAll, moveIntoPlace and syncFile behind
 * the same steps, and commitFile runs just the last two for a file that is already written.
 */
#include "common/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nomeva {

namespace {

#ifdef _WIN32

// The common cases become portable codes, so callers can compare with std::errc on either
// platform; other errors keep their Windows number.
std::error_code windowsError(DWORD error)
{
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return std::make_error_code(std::errc::no_space_on_device);
    return {static_cast<int>(error), std::system_category()};
}

// Sole owner of a Windows handle. The destructor closes it but cannot report failure, so code that
// cares calls close() itself.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool close()
    {
        const bool ok = !valid() || CloseHandle(h_);
        // Cleared even when closing failed, so a second close() or the destructor does nothing.
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so large content goes in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// MOVEFILE_WRITE_THROUGH returns only once the move is on disk, as the folder sync does on Linux.
std::error_code moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace)
{
    // Without the replace flag an existing target makes the move fail, which windowsError reports
    // as file_exists.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace == Replace::Yes ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(from.c_str(), to.c_str(), flags))
        return windowsError(GetLastError());
    return {};
}

std::error_code syncFile(const std::filesystem::path& file)
{
    // FlushFileBuffers needs a handle with write access, although nothing is written here.
    Handle h(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !FlushFileBuffers(h.get()))
        return windowsError(GetLastError());
    return {};
}

#else

// The generic category lets errno values compare with std::errc, so EEXIST equals file_exists.
std::error_code lastError(int error)
{
    return {error, std::generic_category()};
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked, so the loop goes on from what was taken. A
        // signal before any byte was written gives EINTR, and the same piece is tried again.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a file system that cannot sync folders says EINVAL.
int syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The error is saved before close, which may overwrite errno.
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Moves without replacing: renameat2 where the file system has it, else a hard link.
int moveIntoPlaceIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean the flag or the call is unsupported. Others, EEXIST among them,
    // are final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link also refuses an existing target, so the fallback never overwrites. Both names exist
    // until the old one is removed.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

std::error_code moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, Replace replace)
{
    if (replace == Replace::Yes) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return lastError(errno);
    } else if (const int error = moveIntoPlaceIfAbsent(from, to); error != 0) {
        return lastError(error);
    }
    // A bare name such as "notes.json" has no parent, and the current folder is synced instead.
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    // An error from here comes after the move: the new content already stands under the final
    // name.
    if (const int error = syncFolder(folder); error != 0)
        return lastError(error);
    return {};
}

std::error_code syncFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError(errno);
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error ? lastError(error) : std::error_code{};
}

#endif

} // namespace

#ifdef _WIN32

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Replace replace,
                                    mode_t)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::random_device device;
    // A name collision draws a new random suffix, up to 16 times, so at most 17 names are tried;
    // any other error returns at once.
    for (int attempt = 0;; ++attempt) {
        wchar_t suffix[24];
        std::swprintf(suffix, 24, L".tmp-%08x", static_cast<unsigned>(device()));
        const std::filesystem::path temporary = folder / (path.filename().wstring() + suffix);
        // CREATE_NEW refuses an existing file, so another writer's temporary file is never reused.
        // The share mode of 0 keeps others out while it is open.
        Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 16)
                continue;
            return windowsError(error);
        }
        // The error arrives as an argument, so it is read before the close and the deletion can
        // change it.
        const auto fail = [&](DWORD error) {
            file.close();
            DeleteFileW(temporary.c_str());
            return windowsError(error);
        };
        if (!writeAll(file.get(), bytes) || !FlushFileBuffers(file.get()))
            return fail(GetLastError());
        // The file must be closed before the move, because a handle opened without sharing would
        // block the rename.
        if (!file.close())
            return fail(GetLastError());
        if (const std::error_code ec = moveIntoPlace(temporary, path, replace)) {
            DeleteFileW(temporary.c_str());
            return ec;
        }
        return {};
    }
}

#else

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Replace replace,
                                    mode_t mode)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / (path.filename().string() + ".tmp-XXXXXX")).string();
    // mkostemp writes the chosen name over the X characters, so it needs a writable buffer ending
    // in a zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return lastError(errno);
    const std::filesystem::path temporary(name.data());
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return lastError(error);
    };
    // fchmod sets the exact mode, unaffected by the umask. The chain stops at the first failure,
    // so errno belongs to the step that failed.
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (const std::error_code ec = moveIntoPlace(temporary, path, replace)) {
        // After a successful rename only the folder sync failed: the temporary name is gone.
        ::unlink(temporary.c_str());
        return ec;
    }
    return {};
}

#endif

// Syncing comes first, so a failure there leaves the existing file at path untouched.
std::error_code commitFile(const std::filesystem::path& temporary, const std::filesystem::path& path)
{
    if (const std::error_code ec = syncFile(temporary))
        return ec;
    return moveIntoPlace(temporary, path, Replace::Yes);
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode)
{
#ifdef _WIN32
    // Mode strings such as "rb" are plain ASCII, so widening character by character is enough.
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

} // namespace nomeva
