/*
 * Serves canned replies over real loopback sockets, so download code can be tested without an
 * outside network. A background thread takes one connection at a time, reads the request up to the
 * blank line, counts it, looks up its path and sends the reply in pieces before closing. Tests may
 * add routes meanwhile, as a mutex guards the table, and the counter and stop flag are atomic.
 * Small wrappers hide the differences between Winsock and POSIX sockets.
 */
#pragma once

// A small HTTP/1.1 server on 127.0.0.1 with a random port, started by the test that needs it.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace nomeva::whisper::testing {

#ifdef _WIN32
using Socket = SOCKET;
inline void closeSocket(Socket s) { ::closesocket(s); }
inline bool validSocket(Socket s) { return s != INVALID_SOCKET; }
constexpr int kShutBoth = SD_BOTH;
constexpr int kNoSignal = 0;
using IoSize = int;
// Winsock needs starting once per process.
inline const bool winsockStarted = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#else
using Socket = int;
inline void closeSocket(Socket s) { ::close(s); }
inline bool validSocket(Socket s) { return s >= 0; }
constexpr int kShutBoth = SHUT_RDWR;
// Without this flag, sending to a client that has already hung up would raise SIGPIPE and end the
// test process.
constexpr int kNoSignal = MSG_NOSIGNAL;
using IoSize = ssize_t;
#endif

class LoopbackServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        // When false, the client learns where the body ends only from the connection closing.
        bool announceLength = true;
        std::size_t cutAfter = std::string::npos; // close the connection after this many body bytes
        // Must be above zero, or the loop in answer() would never advance.
        std::size_t pieceBytes = 16384;
        int pauseAfterPieceMs = 0; // a slow server: this long between pieces
    };

    LoopbackServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one; getsockname reads it back for url().
        address.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, once the listener is ready.
        thread_ = std::thread([this] { serve(); });
    }

    ~LoopbackServer()
    {
        // Set before the listener closes, so that serve() returns when accept fails instead of
        // trying again. The join keeps the members alive until the thread is done.
        stopping_ = true;
        ::shutdown(listener_, kShutBoth);
        closeSocket(listener_);
        thread_.join();
    }

    void route(const std::string& path, Reply reply)
    {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(reply);
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int requests() const { return requests_; }

private:
    void serve()
    {
        while (!stopping_) {
            const Socket client = ::accept(listener_, nullptr, nullptr);
            if (!validSocket(client)) {
                if (stopping_)
                    return;
                continue;
            }
            answer(client);
            closeSocket(client);
        }
    }

    // send may take only part of the data, hence the loop. It gives up quietly when the client is
    // gone, as happens when a download is refused midway.
    static void sendAll(Socket socket, const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const IoSize n = ::send(socket, data.data() + sent, static_cast<int>(data.size() - sent), kNoSignal);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
    }

    void answer(Socket client)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const IoSize n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Counted before the lookup, so unknown paths count too; a client that leaves before
        // finishing its headers does not.
        ++requests_;
        // In "GET /file HTTP/1.1" the path starts at 4 and the next space is at 9, giving "/file".
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        Reply reply;
        {
            // The reply is copied under the lock, so a slow transfer does not hold up route().
            std::lock_guard lock(mutex_);
            const auto it = routes_.find(path);
            reply = it == routes_.end() ? Reply{404, "non trovato"} : it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Errore") + "\r\n";
        if (reply.announceLength)
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        sendAll(client, head);
        // The header above announced the full size, so a cut body leaves the client short.
        const std::string body = reply.body.substr(0, std::min(reply.cutAfter, reply.body.size()));
        // In pieces, so the client sees progress.
        for (std::size_t offset = 0; offset < body.size(); offset += reply.pieceBytes) {
            sendAll(client, body.substr(offset, reply.pieceBytes));
            // Sleeps in short steps so the destructor does not wait out a long pause.
            for (int waited = 0; waited < reply.pauseAfterPieceMs; waited += 10) {
                if (stopping_)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

    Socket listener_{};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    std::mutex mutex_;
    std::map<std::string, Reply> routes_;
    std::thread thread_;
};

} // namespace nomeva::whisper::testing
