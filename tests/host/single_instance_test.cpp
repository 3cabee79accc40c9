/*
 * Checks the guard that keeps one running copy per data folder, in three parts: the key made from
 * a folder path, the test for a private folder, and the outcome when two processes start together.
 * The last part forks real processes, holds them at a pipe, and reads the role each one got from
 * its exit status.
 */
#include "host/single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nomeva::host {
namespace {

// Temporary folder that lives as long as the object. Two random numbers in the name keep parallel
// runs apart.
class Folder {
public:
    Folder()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("nomeva-guard-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~Folder()
    {
        std::error_code ec;
        // The error_code form does not throw on a failed removal, which matters in a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(SingleInstanceKey, EverySpellingOfOneFolderGivesOneKey)
{
    Folder base;
    const auto d = base.path() / "d";
    std::filesystem::create_directories(d);
    std::filesystem::create_directory_symlink(d, base.path() / "collegamento");
    const auto previous = std::filesystem::current_path();
    // The relative spellings resolve against the working directory, which belongs to the whole
    // process.
    std::filesystem::current_path(base.path());
    const QString key = SingleInstance::keyFor("d");
    // Covers dot segments, trailing slashes, a symbolic link and absolute paths; appending "" adds
    // a trailing slash.
    const std::vector<std::filesystem::path> spellings = {"./d", "d/", "./d/", "collegamento", d,
                                                          base.path() / "." / "d", base.path() / "d" / ""};
    for (const auto& spelling : spellings)
        EXPECT_EQ(SingleInstance::keyFor(spelling), key) << spelling;
    // Rules out a key that is the same for every folder.
    EXPECT_NE(SingleInstance::keyFor(base.path()), key);
    // EXPECT does not leave the test, so this runs after a mismatch too, and before base deletes
    // the folder.
    std::filesystem::current_path(previous);
}

TEST(SingleInstanceFolder, OnlyAFolderOfThisUserThatOthersCannotWriteIsUsed)
{
    Folder base;
    const auto own = base.path() / "mia";
    std::filesystem::create_directories(own);
    ::chmod(own.c_str(), 0700);
    EXPECT_TRUE(SingleInstance::isPrivateFolder(own));

    const auto open = base.path() / "aperta";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0777);
    EXPECT_FALSE(SingleInstance::isPrivateFolder(open));

    // The link points to the folder accepted above, so it is refused for being a link.
    std::filesystem::create_directory_symlink(own, base.path() / "collegamento");
    EXPECT_FALSE(SingleInstance::isPrivateFolder(base.path() / "collegamento"));
    EXPECT_FALSE(SingleInstance::isPrivateFolder(base.path() / "assente"));

    // Giving a folder to another user needs root. Its mode is 0700, so only the owner can be the
    // reason for refusal.
    if (::geteuid() == 0) {
        const auto other = base.path() / "altrui";
        std::filesystem::create_directories(other);
        ::chmod(other.c_str(), 0700);
        ASSERT_EQ(::chown(other.c_str(), 54321, 54321), 0);
        EXPECT_FALSE(SingleInstance::isPrivateFolder(other));

        // A runtime folder that is not ours is passed over for our own private one.
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        // Copied because setenv may invalidate the pointer from getenv; later saved serves only as
        // a null check.
        const std::string savedValue = saved ? saved : "";
        ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
        const auto chosen = SingleInstance::runtimeFolder();
        ASSERT_TRUE(chosen.has_value());
        EXPECT_NE(*chosen, other);
        EXPECT_TRUE(SingleInstance::isPrivateFolder(*chosen));
        if (saved)
            ::setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
}

// Two processes start at the same moment on one data folder: exactly one becomes the window.
TEST(SingleInstance, TwoLaunchesAtOnceGiveExactlyOneRunningCopy)
{
    Folder data;
    const QString key = SingleInstance::keyFor(data.path());
    // The children leave through _exit, which skips the guard's destructor, so later rounds also
    // check that a new start copes with what an ended copy left behind.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Start gate: both children block on reading one byte until the parent has forked them
        // both.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                char byte = 0;
                // The child has closed its own write end, so a vanished parent gives end of file
                // here instead of an endless wait. Status 90 marks that case.
                if (::read(go[0], &byte, 1) != 1)
                    ::_exit(90);
                int argc = 1;
                char name[] = "prova";
                char* argv[] = {name, nullptr};
                // Created after the fork, so the two processes share no Qt application. argc and
                // argv must outlive it.
                QCoreApplication app(argc, argv);
                SingleInstance guard(key);
                const auto role = guard.start();
                if (role == SingleInstance::Role::Primary) {
                    // Stay up long enough for the other launch to hand over.
                    QElapsedTimer timer;
                    timer.start();
                    // Qt events keep being handled during the 1.5 seconds, which a plain sleep
                    // would not do.
                    while (timer.elapsed() < 1500)
                        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                }
                ::_exit(static_cast<int>(role));
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        const char bytes[2] = {1, 1};
        // Two bytes, one for each child.
        ASSERT_EQ(::write(go[1], bytes, 2), 2);
        ::close(go[1]);
        std::vector<int> roles;
        for (const pid_t pid : children) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // A child killed by a signal has no role to report.
            ASSERT_TRUE(WIFEXITED(status));
            roles.push_back(WEXITSTATUS(status));
        }
        // Either child may win, so the order is removed by sorting; the expected list relies on
        // Primary having the lower value.
        std::sort(roles.begin(), roles.end());
        EXPECT_EQ(roles, (std::vector<int>{static_cast<int>(SingleInstance::Role::Primary),
                                           static_cast<int>(SingleInstance::Role::HandedOver)}));
    }
}

} // namespace
} // namespace nomeva::host
