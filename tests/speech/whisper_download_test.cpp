// Fetching and caching the model against a loopback server the test starts.

#include "speech/whisper/download.h"
#include "speech/whisper/model_store.h"
#include "speech/whisper/whisper.h"
#include "whisper_http_server.h"
#include "whisper_test_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace nomeva::whisper {
namespace {

using testing::LoopbackServer;

// Gives a test its own randomly named directory under the system's temporary folder and deletes it
// with its contents when the test ends, also when an assertion returns early.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() / ("nomeva-whisper-" + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

    // Lists regular files only, as sorted relative paths with forward slashes, so comparisons do
    // not depend on the platform or directory order. Empty folders do not show, but a forgotten
    // partial file does.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
            if (entry.is_regular_file())
                found.push_back(std::filesystem::relative(entry.path(), path_).generic_string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    std::filesystem::path path_;
};

// The fixed seed makes equal lengths give equal bytes, so a failing run can be repeated.
std::string randomBytes(std::size_t n)
{
    std::mt19937 rng(3);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng());
    return s;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Computes the sum with the function under test, which KnownChecksum pins to a known value. The
// scratch file is removed before returning, so it does not appear in later names() checks.
std::string sha1Of(const std::string& bytes, const std::filesystem::path& scratch)
{
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // hashed.
    std::ofstream(scratch, std::ios::binary) << bytes;
    const std::string sum = fileSha1(scratch);
    std::filesystem::remove(scratch);
    return sum;
}

// Fills in everything but the checksum and the progress callback. Tests that need another limit or
// policy change the returned request before using it.
DownloadRequest loopbackRequest(const LoopbackServer& server, const std::string& path, const std::filesystem::path& to)
{
    DownloadRequest r;
    r.url = server.url(path);
    r.destination = to;
    r.maxBytes = 1 << 20;
    r.policy.allowPlainHttp = true; // the loopback server speaks plain HTTP
    r.stallSeconds = 5;
    return r;
}

TEST(WhisperDownload, KnownChecksum)
{
    TempFolder folder;
    std::ofstream(folder.path() / "abc", std::ios::binary) << "abc";
    // The standard SHA-1 test vector for "abc".
    EXPECT_EQ(fileSha1(folder.path() / "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(WhisperDownload, OnlyHttpsUnlessRelaxed)
{
    struct Case {
        const char* url;
        bool strict;
        bool relaxed;
    };
    const Case cases[] = {
        {"https://huggingface.co/x.bin", true, true}, {"HTTPS://example.org/x", true, true},
        {"http://example.org/x", false, true},        {"ftp://example.org/x", false, false},
        {"file:///etc/passwd", false, false},         {"example.org/x", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addressAllowed(c.url, {}), c.strict) << c.url;
        // The braces set the policy's plain HTTP switch. It opens http only; ftp, file and
        // addresses without a scheme stay refused either way.
        EXPECT_EQ(addressAllowed(c.url, {true}), c.relaxed) << c.url;
    }

    LoopbackServer server;
    server.route("/file", {200, "contenuto"});
    TempFolder folder;
    DownloadRequest request = loopbackRequest(server, "/file", folder.path() / "out.bin");
    request.policy = {}; // the application's policy
    try {
        downloadFile(request);
        FAIL() << "plain http accepted";
    } catch (const DownloadError& e) {
        EXPECT_NE(std::string(e.what()).find("serve https"), std::string::npos) << e.what();
    }
    // The refusal has to come before anything is sent: the server has seen no request, and no file
    // was created.
    EXPECT_EQ(server.requests(), 0);
    EXPECT_TRUE(folder.names().empty());
}

TEST(WhisperDownload, ReportsProgressAndCompletes)
{
    LoopbackServer server;
    const std::string body = randomBytes(300000);
    server.route("/model.bin", {200, body});
    TempFolder folder;
    DownloadRequest request = loopbackRequest(server, "/model.bin", folder.path() / "model.bin");
    request.sha1 = sha1Of(body, folder.path() / "scratch");
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // Runs during downloadFile, so the captured vector can be read freely once that call returns.
    request.progress = [&](std::uint64_t received, std::uint64_t total) { reports.emplace_back(received, total); };
    downloadFile(request);
    EXPECT_EQ(readAll(folder.path() / "model.bin"), body);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"model.bin"});
    ASSERT_FALSE(reports.empty());
    // The server announces the length, so the last report must be 300000 of 300000.
    EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{body.size(), body.size()}));
    // Counts may repeat between reports but must not go back.
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_LE(reports[i - 1].first, reports[i].first);
}

// One way for a download to fail: the reply served, whether the request carries the sum of that
// body, and a fragment of the expected message. With the right sum, the failure has to come from
// the transfer itself.
struct Failure {
    const char* name;
    LoopbackServer::Reply reply;
    bool rightChecksum;
    const char* message;
};

// GoogleTest finds this through the argument's namespace and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const Failure& f, std::ostream* out)
{
    *out << f.name;
}

class WhisperDownloadFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(WhisperDownloadFailure, LeavesNothingBehind)
{
    const Failure& f = GetParam();
    LoopbackServer server;
    server.route("/model.bin", f.reply);
    TempFolder folder;
    // An older file at the destination stays as it was.
    std::ofstream(folder.path() / "model.bin", std::ios::binary) << "precedente";
    DownloadRequest request = loopbackRequest(server, "/model.bin", folder.path() / "model.bin");
    // Lies between the 100000-byte reply and the 300000-byte ones, so just the two oversized cases
    // go past it.
    request.maxBytes = 200000;
    // The fallback has the length of a SHA-1 sum in hex but does not match the served body.
    request.sha1 = f.rightChecksum ? sha1Of(f.reply.body, folder.path() / "scratch") : std::string(40, '0');
    try {
        downloadFile(request);
        FAIL() << "download accepted";
    } catch (const DownloadError& e) {
        EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
    }
    // A single name means the partial download is gone; the content check below shows that the old
    // file was not replaced or truncated.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"model.bin"});
    EXPECT_EQ(readAll(folder.path() / "model.bin"), "precedente");
}

// The broken connection announces 100000 bytes and closes after 60000. The two oversized replies
// differ in the length header: with it the size is known before the body, without it the limit can
// be noticed only while receiving.
INSTANTIATE_TEST_SUITE_P(
    Failures, WhisperDownloadFailure,
    ::testing::Values(Failure{"checksum_mismatch", {200, randomBytes(50000)}, false, "checksum non corrisponde"},
                      Failure{"broken_connection", {200, randomBytes(100000), true, 60000}, true, "connessione interrotta"},
                      Failure{"server_error", {500, "guasto"}, true, "il server ha risposto 500"},
                      Failure{"missing_file", {404, "non trovato"}, true, "il server ha risposto 404"},
                      Failure{"announced_too_large", {200, randomBytes(300000)}, true, "dimensione massima"},
                      Failure{"too_large_without_length", {200, randomBytes(300000), false}, true, "dimensione massima"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WhisperModelStore, DownloadsQuantisesAndThenUsesTheCache)
{
    testing::TestModelShape shape;
    // The served model has F16 matrices, so a different type in the stored file shows that it was
    // quantised after the download.
    shape.matrices = TensorType::F16;
    std::ostringstream encoded;
    writeModelFile(testing::makeTestModel(shape), encoded);
    const std::string body = encoded.str();

    LoopbackServer server;
    server.route("/ggml-tiny.bin", {200, body});
    TempFolder folder;
    ModelSource source;
    source.url = server.url("/ggml-tiny.bin");
    source.sha1 = sha1Of(body, folder.path() / "scratch");
    source.policy.allowPlainHttp = true;
    ModelStore store(folder.path(), source);
    EXPECT_FALSE(store.cached());

    std::vector<std::pair<std::string, double>> reports;
    const std::filesystem::path path = store.prepare([&](const std::string& file, double percent) { reports.emplace_back(file, percent); });
    EXPECT_EQ(path, store.modelPath());
    // Just the quantised model remains; the downloaded original and the temporary files must be
    // gone.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"models/" + path.filename().string()});
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().first, "ggml-tiny.bin");
    EXPECT_DOUBLE_EQ(reports.back().second, 100.0);

    const auto model = WhisperModel::load(path);
    const QuantizeOptions choice = applicationQuantization();
    EXPECT_EQ(model->decoderLayers[0].mlpUp.weight->type, choice.type);
    // The embedding changes type only if the chosen one is quantised; otherwise it keeps the F16
    // it was downloaded with.
    EXPECT_EQ(model->tokenEmbedding->type, isQuantized(choice.embedding) ? choice.embedding : TensorType::F16);

    // Later preparations do not touch the network.
    const int requests = server.requests();
    // A new store on the same folder has to find the model on disk, as it shares no memory with
    // the first.
    EXPECT_EQ(ModelStore(folder.path(), source).prepare(), path);
    EXPECT_EQ(server.requests(), requests);
}

TEST(WhisperModelStore, CorruptDownloadLeavesNoModel)
{
    LoopbackServer server;
    server.route("/ggml-tiny.bin", {200, randomBytes(1000)});
    TempFolder folder;
    ModelSource source;
    source.url = server.url("/ggml-tiny.bin");
    source.policy.allowPlainHttp = true;
    ModelStore store(folder.path(), source);
    EXPECT_THROW(store.prepare(), DownloadError); // checksum of the real file
    EXPECT_TRUE(folder.names().empty());

    // Right checksum but not a model: refused while quantising, nothing kept.
    const std::string junk = randomBytes(1000);
    server.route("/junk.bin", {200, junk});
    source.url = server.url("/junk.bin");
    // randomBytes repeats the same 1000 bytes as above, so the matching sum is what changes the
    // outcome: the download now passes, and the error becomes ModelError.
    source.sha1 = sha1Of(junk, folder.path() / "scratch");
    EXPECT_THROW(ModelStore(folder.path(), source).prepare(), ModelError);
    EXPECT_TRUE(folder.names().empty());
}

#ifndef _WIN32 // two processes by fork
// Two processes on one data folder ask for the model at the same moment, while the server is
// slow: the first fetches it, the second waits for the lock and finds it cached.
TEST(WhisperModelStore, TwoProcessesPreparingAtOnceShareOneDownload)
{
    testing::TestModelShape shape;
    shape.matrices = TensorType::F16;
    std::ostringstream encoded;
    writeModelFile(testing::makeTestModel(shape), encoded);
    const std::string body = encoded.str();

    LoopbackServer server;
    LoopbackServer::Reply slow{200, body};
    // Adding 1 keeps the piece size above zero and gives at most 40 pieces. The server sleeps in
    // 10 ms steps, so each 25 ms pause takes three of them and the transfer about 1.2 seconds,
    // time enough for the two children to overlap.
    slow.pieceBytes = 1 + body.size() / 40;
    slow.pauseAfterPieceMs = 25;
    server.route("/ggml-tiny.bin", slow);
    TempFolder folder;
    ModelSource source;
    source.url = server.url("/ggml-tiny.bin");
    source.sha1 = sha1Of(body, folder.path() / "scratch");
    source.policy.allowPlainHttp = true;

    // The pipe is a starting gate: each child blocks reading one byte until the parent has forked
    // both.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must leave through _exit on every path. Returning would run the destructors of
        // its copies, deleting the folder shared with the other child and joining a server thread
        // that fork did not copy.
        if (pid == 0) {
            ::close(go[1]);
            char byte = 0;
            // Code 90 tells a failed start apart from a failed preparation, which exits with 1.
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(90);
            try {
                const auto path = ModelStore(folder.path(), source).prepare();
                // Loading shows that this process got a complete model, whether it downloaded it
                // or waited for it.
                WhisperModel::load(path);
                ::_exit(0);
            } catch (...) {
                ::_exit(1);
            }
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    // One byte for each child; a single byte would leave the second one without its start.
    const char bytes[2] = {1, 1};
    ASSERT_EQ(::write(go[1], bytes, 2), 2);
    ::close(go[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The server thread runs in the parent only, so its counter covers the requests of both
    // children.
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"models/" + ModelStore(folder.path(), source).modelPath().filename().string()});
}
#endif

// A process that died mid-download leaves its partial files; the next preparation clears them.
TEST(WhisperModelStore, LeftoversOfAnEndedTransferAreClearedUnderTheLock)
{
    testing::TestModelShape shape;
    shape.matrices = TensorType::F16;
    std::ostringstream encoded;
    writeModelFile(testing::makeTestModel(shape), encoded);
    const std::string body = encoded.str();
    LoopbackServer server;
    server.route("/ggml-tiny.bin", {200, body});
    TempFolder folder;
    ModelSource source;
    source.url = server.url("/ggml-tiny.bin");
    source.sha1 = sha1Of(body, folder.path() / "scratch");
    source.policy.allowPlainHttp = true;
    std::filesystem::create_directories(folder.path() / "models");
    // Written before any store is created, as if by an earlier process. The exact listing at the
    // end fails if this file survives next to the model.
    std::ofstream(folder.path() / "models" / "ggml-tiny.bin.scaricamento-0badf00d", std::ios::binary) << "metà";
    const auto path = ModelStore(folder.path(), source).prepare();
    EXPECT_EQ(folder.names(), std::vector<std::string>{"models/" + path.filename().string()});
}

} // namespace
} // namespace nomeva::whisper
