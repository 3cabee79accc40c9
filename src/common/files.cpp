#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nomeva {

namespace {

std::error_code lastError(int error)
{
    return {error, std::generic_category()};
}

bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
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
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// Moves without replacing: renameat2 where the file system has it, else a hard link.
int moveIntoPlaceIfAbsent(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

} // namespace

std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Replace replace,
                                    mode_t mode)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / (path.filename().string() + ".tmp-XXXXXX")).string();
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
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (replace == Replace::Yes) {
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            return fail(errno);
    } else if (const int error = moveIntoPlaceIfAbsent(temporary, path); error != 0) {
        return fail(error);
    }
    if (const int error = syncFolder(folder); error != 0)
        return lastError(error);
    return {};
}

} // namespace nomeva
