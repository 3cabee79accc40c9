#pragma once

#include "common/json.h"
#include "common/paths.h"
#include "host/cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace nomeva::cli {

// Each test gets its own data folder and runs the command line in-process over it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path()
            / ("nomeva-cli-" + std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    struct Result {
        int code;
        std::string out;
        std::string err;
    };
    // Runs with --data-dir and the fixture's global options before the arguments.
    Result run(std::vector<std::string> args)
    {
        std::vector<std::string> full{"--data-dir", pathToUtf8(dir_)};
        full.insert(full.end(), globalOptions_.begin(), globalOptions_.end());
        full.insert(full.end(), args.begin(), args.end());
        std::ostringstream out, err;
        const int code = runCli(full, out, err);
        return {code, out.str(), err.str()};
    }
    // One JSON document per output line.
    static std::vector<Json> lines(const std::string& text)
    {
        std::vector<Json> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(Json::parse(line));
        return result;
    }

    std::filesystem::path dir_;
    std::vector<std::string> globalOptions_;
};

} // namespace nomeva::cli
