/*
 * Checks writeFileAtomically on a real temporary folder: what the target holds after a success, a
 * refusal and a write that fails partway, and that no other file stays beside it. The returned
 * error converts to true on failure, so EXPECT_FALSE is the check for success. FileSizeLimit lives
 * in an inner block, so the limit is lifted before the next write or comparison.
 */
#include "common/files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A full disk is simulated with a file size limit, which only POSIX systems have.
#ifndef _WIN32
#include <sys/resource.h>

namespace nomeva {
namespace {

class Folder {
public:
    Folder()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("nomeva-files-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~Folder()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            result.push_back(entry.path().filename().string());
        return result;
    }

private:
    std::filesystem::path path_;
};

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes every write past a size fail, as a full disk does, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write return an error that the code under test can handle.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit drops. The hard limit stays as saved, which lets the destructor
        // raise the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(WriteFileAtomically, AFailedWriteLeavesNothingAndARetrySucceeds)
{
    Folder folder;
    const auto file = folder.path() / "risultato.wav";
    const std::string bytes(64 * 1024, 'x');
    {
        FileSizeLimit limit(4096);
        EXPECT_TRUE(writeFileAtomically(file, bytes, Replace::No));
    }
    EXPECT_TRUE(folder.names().empty());
    EXPECT_FALSE(writeFileAtomically(file, bytes, Replace::No));
    EXPECT_EQ(contents(file), bytes);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"risultato.wav"});
}

TEST(WriteFileAtomically, RefusesToReplaceOrReplacesAsAsked)
{
    Folder folder;
    const auto file = folder.path() / "preferenze.json";
    ASSERT_FALSE(writeFileAtomically(file, "primo", Replace::No));
    EXPECT_EQ(writeFileAtomically(file, "secondo", Replace::No), std::errc::file_exists);
    EXPECT_EQ(contents(file), "primo");
    {
        // The five bytes of terzo do not fit in 2, so this replacement fails and primo must still
        // be there whole.
        FileSizeLimit limit(2);
        EXPECT_TRUE(writeFileAtomically(file, "terzo", Replace::Yes));
    }
    EXPECT_EQ(contents(file), "primo");
    EXPECT_FALSE(writeFileAtomically(file, "quarto", Replace::Yes));
    EXPECT_EQ(contents(file), "quarto");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"preferenze.json"});
}

} // namespace
} // namespace nomeva
#endif
