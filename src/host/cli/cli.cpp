/*
 * Turns a command line into one command run and an exit code. runCli strips the global options
 * from its copy of the arguments, settles on a clock, picks the command whose words match and
 * hands the remaining arguments to a Context. The command pulls its own options and positionals
 * out of that Context, and the data store is opened through it only when first asked for. Failures
 * travel as exceptions, which runCli turns into one line on err and a code: 2 for a CliError, 1
 * for the others.
 */
#include "host/cli/cli.h"

#include "common/clock.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/time.h"
#include "common/time_zone.h"
#include "records/data_service.h"
#include "records/store_error.h"

#include <algorithm>
#include <new>
#include <optional>
#include <ostream>

namespace nomeva::cli {

namespace {

std::string usageText(const std::vector<Command>& commands)
{
    std::string text = "Uso: nomeva-cli [--data-dir CARTELLA] [--now DATA-ORA] COMANDO\nComandi:\n";
    for (const auto& c : commands)
        text += "  " + c.usage + "\n";
    return text;
}

// Output that never arrived is a failure, even when the command itself went well.
int checkedOutput(int code, std::ostream& out, std::ostream& err)
{
    // Buffered text can fail as late as the flush, so the stream state means something only after
    // it. A code that is already non-zero is kept: 2 with a closed output stays 2, and only 0
    // becomes 1.
    out.flush();
    if (out)
        return code;
    err << "Non è stato possibile scrivere il risultato: l'uscita è piena o chiusa.\n";
    return code == 0 ? 1 : code;
}

} // namespace

void writeNewFile(const std::string& path, std::string_view bytes)
{
    // Whether the name is taken is learned from the write's own error code, not from a test
    // beforehand, so no gap opens between checking and writing.
    const std::error_code ec = writeFileAtomically(pathFromUtf8(path), bytes, Replace::No, 0644);
    if (ec == std::errc::file_exists)
        throw CliError("Il file " + path + " esiste già: scegli un altro nome.");
    if (ec)
        throw CliError("Impossibile scrivere il file " + path + ": " + (ec == std::errc::no_space_on_device
                                                                            ? "spazio su disco esaurito."
                                                                            : "controlla la cartella e riprova."));
}

Context::Context(std::filesystem::path dataDir, std::filesystem::path configDir, std::vector<std::string> args,
                 std::ostream& out, std::ostream& err, const Clock& clock)
    : dataDir_(std::move(dataDir)), configDir_(std::move(configDir)), args_(std::move(args)), out_(out), err_(err),
      clock_(clock)
{
}

Context::~Context() = default;

// DataService is built from references to these two stores. Context declares owner_ before data_,
// so data_ is destroyed first; swapping the two members would destroy the stores ahead of the
// service.
class Context::DataOwner {
public:
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<PreferenceStore> preferences;
};

DataService& Context::data()
{
    // data_ is set last and marks success: if opening throws, it stays null and the next call
    // starts over with a fresh owner.
    if (!data_) {
        owner_ = std::make_unique<DataOwner>();
        auto opened = openLocalStore(dataDir_, clock_.nowMs());
        if (opened.movedAside)
            err_ << storeMovedAsideMessage(*opened.movedAside) << "\n";
        owner_->store = std::move(opened.store);
        owner_->preferences = std::make_unique<PreferenceStore>(configDir_ / kPreferencesFileName);
        data_ = std::make_unique<DataService>(*owner_->store, *owner_->preferences, clock_);
    }
    return *data_;
}

std::string Context::takeOption(const std::string& name)
{
    // The first match wins and whatever follows it is the value, even another option name. With
    // {"json", "--out", "d"} this returns "d" and leaves {"json"}. A value given as "" can't be
    // told from an absent option.
    const auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end())
        return {};
    if (it + 1 == args_.end())
        throw CliError("Manca il valore dell'opzione " + name + ".");
    std::string value = *(it + 1);
    args_.erase(it, it + 2);
    return value;
}

bool Context::takeFlag(const std::string& name)
{
    const auto it = std::find(args_.begin(), args_.end(), name);
    if (it == args_.end())
        return false;
    args_.erase(it);
    return true;
}

const std::string& Context::positional(std::size_t index, const std::string& usage) const
{
    // The index counts what is still in args_, so take options out first: in {"--out", "d",
    // "json"} position 0 is "--out" until takeOption has run, then "json". The returned reference
    // points into args_, and a later takeOption or takeFlag can invalidate it.
    if (index >= args_.size())
        throw CliError("Argomenti mancanti. Uso: nomeva-cli " + usage);
    return args_[index];
}

int runCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)
{
    const auto commands = allCommands();
    std::vector<std::string> args = argv;
    std::filesystem::path dataDir = defaultDataDir();
    std::filesystem::path configDir = defaultConfigDir();
    if (const auto it = std::find(args.begin(), args.end(), "--data-dir"); it != args.end()) {
        if (it + 1 == args.end()) {
            err << "Manca il valore dell'opzione --data-dir.\n";
            return 2;
        }
        // A chosen folder holds everything, preferences included, so runs stay apart.
        dataDir = pathFromUtf8(*(it + 1));
        configDir = dataDir;
        args.erase(it, it + 2);
    }
    std::optional<FixedClock> fixedClock;
    if (const auto it = std::find(args.begin(), args.end(), "--now"); it != args.end()) {
        // A missing value and an unreadable one both end up as nullopt, so one message covers
        // both.
        const auto at = it + 1 == args.end() ? std::nullopt : parseIsoTime(*(it + 1));
        if (!at) {
            err << "L'opzione --now vuole una data e ora ISO 8601, per esempio 2026-03-02T09:30:00Z.\n";
            return 2;
        }
        fixedClock.emplace(*at);
        args.erase(it, it + 2);
    }
    // TZ may change between runs inside one test process; the calendar reads it afresh.
    reloadSystemTimeZone();
    const SystemClock systemClock;
    // Both clocks live until runCli returns, so the reference kept by the Context stays valid
    // throughout the command.
    const Clock& clock = fixedClock ? static_cast<const Clock&>(*fixedClock) : systemClock;
    if (args.empty() || args[0] == "--help" || args[0] == "help") {
        (args.empty() ? err : out) << usageText(commands);
        return checkedOutput(args.empty() ? 2 : 0, out, err);
    }

    const Command* best = nullptr;
    for (const auto& c : commands) {
        if (c.words.size() > args.size())
            continue;
        if (!std::equal(c.words.begin(), c.words.end(), args.begin()))
            continue;
        // The longest match wins, whatever the order of registration: "export bundle" matches both
        // {"export"} and {"export", "bundle"}, and takes the second. The size test above keeps
        // std::equal from reading past the end of args.
        if (!best || c.words.size() > best->words.size())
            best = &c;
    }
    if (!best) {
        err << "Comando sconosciuto: " << args[0] << "\n" << usageText(commands);
        return 2;
    }
    std::vector<std::string> rest(args.begin() + static_cast<long>(best->words.size()), args.end());
    Context ctx(dataDir, configDir, std::move(rest), out, err, clock);
    // CliError must be caught before std::exception, its base, or a usage mistake would end with 1
    // and the "Errore:" prefix.
    try {
        return checkedOutput(best->run(ctx), out, err);
    } catch (const CliError& e) {
        err << e.what() << "\n";
        return 2;
    } catch (const StoreError& e) {
        err << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "Memoria insufficiente per questo comando.\n";
        return 1;
    } catch (const std::exception& e) {
        err << "Errore: " << e.what() << "\n";
        return 1;
    }
}

} // namespace nomeva::cli
