#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace nomeva::host {

// One running copy per user and data folder. The first process takes a file lock and listens
// on a local socket in a folder only this user can write to; a later one, finding the lock
// taken, connects, asks the first to show itself, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process runs the window and listens for later launches
        HandedOver, // another copy was asked to come forward; this one should end
        Alone,      // no safe place for the guard, or nobody answered: run without it
    };

    explicit SingleInstance(QString key);
    ~SingleInstance() override;

    // A later launch that finds the lock taken keeps trying to hand over for this long,
    // since the first copy may still be starting.
    Role start(std::chrono::milliseconds patience = std::chrono::seconds(5));
    // Runs onActivate for every later launch, including one that arrived before this call.
    void setActivationHandler(std::function<void()> onActivate);

    // The same key for every spelling of one folder: relative, with "./" or a trailing
    // slash, or through a symbolic link.
    static QString keyFor(const std::filesystem::path& dataFolder);
    // $XDG_RUNTIME_DIR when it is private to this user, else a private folder of ours in the
    // temporary folder; nothing when neither is safe (another user owns it, or others can write).
    static std::optional<std::filesystem::path> runtimeFolder();
    static bool isPrivateFolder(const std::filesystem::path& folder);

private:
    bool handOver() const;
    bool listenAsPrimary();
    void activate();

    QString key_;
    QString socketPath_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onActivate_;
    bool activationPending_ = false;
};

} // namespace nomeva::host
