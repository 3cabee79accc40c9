/*
 * Lets one copy of the application serve a given key, by means of a file lock and a local socket
 * in a private folder. The copy that holds the lock listens on the socket; a later one sends it a
 * short message and reports HandedOver, which makes the first call its activation handler. When
 * the folder, the lock or the socket cannot be had, start() answers Alone.
 */
#include "host/single_instance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nomeva::host {

namespace {
const QByteArray kActivate = "activate\n";
}

SingleInstance::SingleInstance(QString key) : key_(std::move(key)) {}

SingleInstance::~SingleInstance()
{
    // Closing the server removes its socket file; the lock goes with the descriptor.
    server_.reset();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString SingleInstance::keyFor(const std::filesystem::path& dataFolder)
{
    std::error_code ec;
    // The folder is about to be used anyway; once it exists, every spelling resolves alike.
    std::filesystem::create_directories(dataFolder, ec);
    std::filesystem::path resolved = std::filesystem::canonical(dataFolder, ec);
    // canonical needs an existing folder. If it could not be created, weakly_canonical still
    // resolves the part of the path that exists.
    if (ec)
        resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(dataFolder), ec);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(resolved.string()), QCryptographicHash::Sha256).toHex();
    // Unix socket paths may be only about a hundred bytes long, so 24 of the 64 hex digits are
    // used.
    return QStringLiteral("it.nomeva.app-") + QString::fromLatin1(digest.left(24));
}

bool SingleInstance::isPrivateFolder(const std::filesystem::path& folder)
{
    // lstat does not follow links, so a symbolic link to a folder fails the directory test. Modes
    // 0700 and 0755 pass; 0775 does not, because the group could write.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::filesystem::path> SingleInstance::runtimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        return std::filesystem::path(runtime);
    std::error_code ec;
    const auto fallback = std::filesystem::temp_directory_path(ec) / ("it.nomeva.app-" + std::to_string(::getuid()));
    ::mkdir(fallback.c_str(), 0700);
    // The folder may be left from an earlier start, so the result of mkdir is not read; this check
    // decides for old and new folders alike.
    if (isPrivateFolder(fallback))
        return fallback;
    return std::nullopt;
}

SingleInstance::Role SingleInstance::start(std::chrono::milliseconds patience)
{
    const auto folder = runtimeFolder();
    if (!folder)
        return Role::Alone;
    socketPath_ = QString::fromStdString((*folder / (key_.toStdString() + ".sock")).string());
    const auto lockPath = *folder / (key_.toStdString() + ".lock");
    // The file may stay on disk between runs. What counts is the lock on it, which the kernel
    // drops when the holder ends, even after a crash.
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0)
        return Role::Alone;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) {
            // A copy answering without the lock predates it; it still comes forward.
            if (handOver())
                return Role::HandedOver;
            return listenAsPrimary() ? Role::Primary : Role::Alone;
        }
        // The lock holder is running, or still starting and not listening yet.
        if (handOver())
            return Role::HandedOver;
        // Tested after the attempts, so a patience of zero still tries the lock and the socket
        // once. A round can itself wait up to a second on the socket.
        if (std::chrono::steady_clock::now() >= deadline)
            return Role::Alone;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool SingleInstance::handOver() const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(500))
        return false;
    socket.write(kActivate);
    const bool sent = socket.waitForBytesWritten(500);
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listenAsPrimary()
{
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock and the connect just failed: the socket was left by a copy that ended.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) {
        server_.reset();
        return false;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith(kActivate.trimmed()))
                    activate();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

void SingleInstance::setActivationHandler(std::function<void()> onActivate)
{
    onActivate_ = std::move(onActivate);
    // The flag is cleared before the call, so the stored activation runs once. Several that came
    // in before the handler count as one.
    if (activationPending_ && onActivate_) {
        activationPending_ = false;
        onActivate_();
    }
}

void SingleInstance::activate()
{
    if (onActivate_)
        onActivate_();
    else
        activationPending_ = true;
}

} // namespace nomeva::host
