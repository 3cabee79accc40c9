/*
 * Checks that UTF-8 names survive the way to the disk and back, that a save replaces the old
 * content completely, and where the application keeps its folders. Names enter through
 * pathFromUtf8, are used by writeFileAtomically, openFile and commitFile, and are read back from a
 * directory listing through pathToUtf8. Tests that touch the disk work in their own
 * TemporaryFolder, which is removed with its content at the end.
 */
#include "common/files.h"
#include "common/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace nomeva {
namespace {

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::random_device rd;
        // Two random numbers in the name keep test processes running at the same time out of each
        // other's folder.
        path_ = std::filesystem::temp_directory_path() / ("nomeva-paths-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Utf8Paths, AccentedNamesReachTheDiskAndComeBackUnchanged)
{
    TemporaryFolder folder;
    const std::string names[] = {"Niccolò perché", "Città è già", "Straße", "Ελλάδα", "caffè ☕"};
    for (const std::string& name : names) {
        EXPECT_EQ(pathToUtf8(pathFromUtf8(name)), name);
        const std::filesystem::path sub = folder.path() / pathFromUtf8(name);
        std::filesystem::create_directories(sub);
        const std::filesystem::path file = sub / pathFromUtf8(name + ".json");
        ASSERT_FALSE(writeFileAtomically(file, name, Replace::No)) << name;
        EXPECT_EQ(contents(file), name);
        std::FILE* handle = openFile(file, "rb");
        ASSERT_NE(handle, nullptr) << name;
        // The handle is closed before the folder goes away, because Windows does not delete a file
        // that is still open this way.
        std::fclose(handle);

        std::vector<std::string> listed;
        for (const auto& entry : std::filesystem::directory_iterator(sub))
            listed.push_back(pathToUtf8(entry.path().filename()));
        // A single entry shows both that the name came back unchanged and that no temporary file
        // was left beside it.
        EXPECT_EQ(listed, std::vector<std::string>{name + ".json"});
    }
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        folders.push_back(pathToUtf8(entry.path().filename()));
    // A directory iterator gives its entries in no fixed order, so both lists are sorted before
    // they are compared.
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);
}

TEST(ReplaceFile, EverySaveAfterTheFirstReplacesTheFileInPlace)
{
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / pathFromUtf8("preferenze già.json");
    // The second text is longer than the first and the third shorter again, so bytes left over
    // from an earlier save would show.
    for (const char* text : {"uno", "due, più lungo", "tre"}) {
        ASSERT_FALSE(writeFileAtomically(file, text, Replace::Yes)) << text;
        EXPECT_EQ(contents(file), text);
    }
    EXPECT_EQ(writeFileAtomically(file, "quattro", Replace::No), std::errc::file_exists);
    EXPECT_EQ(contents(file), "tre");

    // A file written by other means (a download) takes the place of the one present.
    const std::filesystem::path temporary = folder.path() / "preferenze.scaricamento-1";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before commitFile moves it.
    std::ofstream(temporary, std::ios::binary) << "cinque";
    ASSERT_FALSE(commitFile(temporary, file));
    EXPECT_EQ(contents(file), "cinque");
    EXPECT_FALSE(std::filesystem::exists(temporary));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.push_back(pathToUtf8(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"preferenze già.json"});
}

TEST(ReplaceFile, AMissingFolderFailsAndLeavesNothing)
{
    TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "manca" / "file.json";
    // The folder manca is never created. The write must fail and not create it, which the empty
    // parent folder confirms below.
    EXPECT_TRUE(writeFileAtomically(file, "x", Replace::Yes));
    EXPECT_TRUE(commitFile(folder.path() / "manca" / "tmp", file));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

class FakeFolders final : public UserFolders {
public:
    // A test sets these directly. Left empty, they stand for a platform that names no such folder.
    std::optional<std::filesystem::path> data, config;
    std::optional<std::filesystem::path> dataHome() const override { return data; }
    std::optional<std::filesystem::path> configHome() const override { return config; }
};

TEST(UserFolders, AppFoldersSitInThePlatformFoldersOrInTheTemporaryOne)
{
    FakeFolders folders;
    folders.data = pathFromUtf8("/utenti/Niccolò/dati");
    folders.config = pathFromUtf8("/utenti/Niccolò/config");
    EXPECT_EQ(defaultDataDir(folders), *folders.data / kAppIdentifier);
    EXPECT_EQ(defaultConfigDir(folders), *folders.config / kAppIdentifier);

    const FakeFolders none;
    const auto temporary = std::filesystem::temp_directory_path();
    // With no platform folder, the usual Unix layout is rebuilt under the temporary folder, which
    // keeps data and configuration apart there too.
    EXPECT_EQ(defaultDataDir(none), temporary / ".local/share" / kAppIdentifier);
    EXPECT_EQ(defaultConfigDir(none), temporary / ".config" / kAppIdentifier);
    // The test does not choose the folders behind these calls, so it checks only that the two
    // differ and how the path ends.
    EXPECT_NE(defaultDataDir(), defaultConfigDir());
    EXPECT_EQ(defaultDataDir().filename(), kAppIdentifier);
}

} // namespace
} // namespace nomeva
