#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {
class Clock;
class DataService;
}

namespace nomeva::cli {

// A failure the user should read; the message is Italian and goes to stderr.
class CliError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Context {
public:
    Context(std::filesystem::path dataDir, std::filesystem::path configDir, std::vector<std::string> args,
            std::ostream& out, std::ostream& err, const Clock& clock);
    ~Context();

    const std::filesystem::path& dataDir() const { return dataDir_; }
    const std::filesystem::path& configDir() const { return configDir_; }
    // Arguments after the command words.
    const std::vector<std::string>& args() const { return args_; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }
    // The system clock, or the instant given with --now.
    const Clock& clock() const { return clock_; }

    // The same store the window uses, opened on first use.
    DataService& data();

    // Removes "--name VALUE" from the arguments and returns VALUE (empty when absent).
    std::string takeOption(const std::string& name);
    // Removes "--name" from the arguments and says whether it was there.
    bool takeFlag(const std::string& name);
    // The positional argument at index, or a CliError naming the usage.
    const std::string& positional(std::size_t index, const std::string& usage) const;

private:
    std::filesystem::path dataDir_;
    std::filesystem::path configDir_;
    std::vector<std::string> args_;
    std::ostream& out_;
    std::ostream& err_;
    const Clock& clock_;
    class DataOwner;
    std::unique_ptr<DataOwner> owner_;
    std::unique_ptr<DataService> data_;
};

struct Command {
    std::vector<std::string> words; // e.g. {"store", "get"}
    std::string usage;              // e.g. "store get KEY"
    std::function<int(Context&)> run;
};

// Each group of subcommands lives in its own file and adds itself here.
void addStoreCommands(std::vector<Command>& commands);
void addCatalogCommands(std::vector<Command>& commands);
void addSpeechCommands(std::vector<Command>& commands);
void addCorpusCommands(std::vector<Command>& commands);
void addRecognitionCommands(std::vector<Command>& commands);
void addPlanningCommands(std::vector<Command>& commands);
void addEngineCommands(std::vector<Command>& commands);
void addRunCommands(std::vector<Command>& commands);

// The text itself, the contents of @FILE, or standard input for "-".
std::string readTextArgument(const std::string& value, const std::string& what);
void addStatsCommands(std::vector<Command>& commands);
void addExchangeCommands(std::vector<Command>& commands);
void addReportCommands(std::vector<Command>& commands);
void addThemeCommands(std::vector<Command>& commands);

std::vector<Command> allCommands();

// Writes a file the user named; never replaces one that is already there, and never leaves a
// part of the file behind when the write fails, so a retry can succeed. Throws CliError.
void writeNewFile(const std::string& path, std::string_view bytes);

// Parses global options (--data-dir DIR, --now ISO-TIME), finds the command by its words and runs it.
int runCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

} // namespace nomeva::cli
