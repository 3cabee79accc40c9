// The recognition worker's message protocol.

#include "speech/whisper/recognition_worker.h"
#include "whisper_http_server.h"
#include "whisper_test_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace nomeva::whisper {
namespace {

using namespace std::chrono_literals;

// The model is built on the first call and shared by all later ones; a function-local static is
// initialised once even if several threads arrive together. The pointer is to const, so one test
// can't alter what the next one sees.
std::shared_ptr<const WhisperModel> smallModel()
{
    static const auto model = std::make_shared<const WhisperModel>(testing::makeTestModel({}));
    return model;
}

// Every message up to and including the first with one of the final statuses.
std::vector<RecognitionMessage> messagesUntilDone(RecognitionWorker& worker)
{
    std::vector<RecognitionMessage> seen;
    // An empty return ends the loop, so a worker that stays silent for 30 seconds yields a short
    // or empty list instead of a hang. Callers therefore check the size or the statuses.
    while (auto m = worker.waitMessage(30s)) {
        seen.push_back(*m);
        // "ready" stops the collection too, so a "result" that follows it stays queued for the
        // caller's own waitMessage.
        if (m->status != "downloading")
            break;
    }
    return seen;
}

std::vector<std::string> statuses(const std::vector<RecognitionMessage>& messages)
{
    std::vector<std::string> s;
    for (const auto& m : messages)
        s.push_back(m.status);
    return s;
}

TEST(WhisperWorker, LoadsOnceReportingProgressThenAnswersReadyAtOnce)
{
    // Atomic because the loader runs off the test's thread while the test reads the count.
    std::atomic<int> loads{0};
    RecognitionWorker worker([&](const ModelProgress& progress, std::stop_token) {
        ++loads;
        // These three calls become 13, 40 and 100: percentages are rounded to whole numbers with
        // halves going up, and an empty file name is replaced by "modello".
        progress("ggml-tiny.bin", 12.5);
        progress("", 40.2);
        progress("ggml-tiny.bin", 99.5);
        return smallModel();
    });
    worker.post(RecognitionRequest::init());
    const auto first = messagesUntilDone(worker);
    // Five is the worker's own opening message at 0, the three progress calls and "ready". An
    // ASSERT, because the indexing below would run past a shorter list.
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first[0].toJson(), Json::parse(R"({"status":"downloading","message":"Inizializzazione modello Whisper","progress":0})"));
    EXPECT_EQ(first[1].message, "ggml-tiny.bin");
    EXPECT_EQ(first[1].progress, 13.0);
    EXPECT_EQ(first[2].message, "modello");
    EXPECT_EQ(first[2].progress, 40.0);
    EXPECT_EQ(first[3].progress, 100.0);
    EXPECT_EQ(first[4].toJson(), Json::parse(R"({"status":"ready","message":"Modello caricato con successo"})"));

    worker.post(RecognitionRequest::init());
    // With the model already held, no "downloading" comes first and the loader isn't called again.
    EXPECT_EQ(statuses(messagesUntilDone(worker)), std::vector<std::string>{"ready"});
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(worker.poll());
}

TEST(WhisperWorker, FailedLoadKeepsNoModelAndTheNextRequestTriesAgain)
{
    std::atomic<int> loads{0};
    RecognitionWorker worker([&](const ModelProgress&, std::stop_token) -> std::shared_ptr<const WhisperModel> {
        // The call count picks the outcome: the first load throws a DownloadError, the second an
        // exception with empty text, the third succeeds.
        if (++loads == 1)
            throw DownloadError("Download non riuscito: server non raggiungibile");
        if (loads == 2)
            throw std::runtime_error("");
        return smallModel();
    });
    worker.post(RecognitionRequest::init());
    auto messages = messagesUntilDone(worker);
    EXPECT_EQ(statuses(messages), (std::vector<std::string>{"downloading", "error"}));
    EXPECT_EQ(messages.back().toJson(),
              Json::parse(R"({"status":"error","message":"DownloadError: Download non riuscito: server non raggiungibile"})"));

    // A transcription without a model loads first; this load fails with an empty message.
    worker.post(RecognitionRequest::transcribe(std::vector<float>(1600, 0.0f)));
    messages = messagesUntilDone(worker);
    EXPECT_EQ(statuses(messages), (std::vector<std::string>{"downloading", "error"}));
    // With no text to append, the message is the bare "Error", without the colon that follows
    // "DownloadError" above.
    EXPECT_EQ(messages.back().message, "Error");

    // No result was sent for it: the next messages are this request's.
    worker.post(RecognitionRequest::transcribe(std::vector<float>(1600, 0.0f)));
    EXPECT_EQ(statuses(messagesUntilDone(worker)), (std::vector<std::string>{"downloading", "ready"}));
    const auto result = worker.waitMessage(30s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "result");
    // Three requests, one load each: neither failure was remembered as a final answer.
    EXPECT_EQ(loads, 3);
}

TEST(WhisperWorker, TranscriptionFailureIsReportedAndTheWorkerCarriesOn)
{
    RecognitionWorker worker([](const ModelProgress&, std::stop_token) { return smallModel(); });
    std::vector<std::string> heard;
    std::mutex heardMutex;
    // The listener hears the same messages that waitMessage hands out, so the list checked at the
    // end covers the whole exchange. The mutex is needed because it's called from outside the
    // test's thread.
    worker.setListener([&](const RecognitionMessage& m) {
        std::lock_guard lock(heardMutex);
        heard.push_back(m.status);
    });
    worker.post(RecognitionRequest::init());
    // Takes "downloading" and "ready" off the queue, so the next waitMessage returns the answer to
    // the transcription.
    messagesUntilDone(worker);

    std::vector<float> broken(1600, 0.0f);
    // One NaN among 1600 samples is enough to have the whole request refused.
    broken[10] = std::nanf("");
    worker.post(RecognitionRequest::transcribe(broken));
    const auto error = worker.waitMessage(30s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toJson(),
              Json::parse(R"({"status":"error","message":"Errore durante il riconoscimento: Error: campioni audio non validi"})"));

    worker.post(RecognitionRequest::transcribe(std::vector<float>(48000, 0.01f)));
    const auto result = worker.waitMessage(30s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "result");
    EXPECT_EQ(result->toJson().size(), 2u); // status and text only
    std::lock_guard lock(heardMutex);
    // A single "downloading" shows that the failed transcription didn't cost the worker its model.
    EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "ready", "error", "result"}));
}

TEST(WhisperWorker, StoreLoaderFetchesAgainWhenTheCachedFileIsDamaged)
{
    std::ostringstream encoded;
    testing::TestModelShape shape;
    shape.matrices = TensorType::F16;
    writeModelFile(testing::makeTestModel(shape), encoded);
    const std::string body = encoded.str();
    testing::LoopbackServer server;
    server.route("/ggml-tiny.bin", {200, body});

    std::random_device device;
    // The random suffix keeps separate runs from sharing a folder.
    const auto folder = std::filesystem::temp_directory_path() / ("nomeva-worker-" + std::to_string(device()));
    ModelSource source;
    source.url = server.url("/ggml-tiny.bin");
    source.policy.allowPlainHttp = true;
    // The expected checksum comes from a scratch file beside the folder. The temporary stream is
    // destroyed at the end of this statement, so the bytes are flushed and closed before fileSha1
    // reads them.
    std::ofstream(folder.string() + ".sum", std::ios::binary) << body;
    source.sha1 = fileSha1(folder.string() + ".sum");
    std::filesystem::remove(folder.string() + ".sum");
    ModelStore store(folder, source);
    // An ofstream doesn't create missing folders, so the damaged file below couldn't be planted
    // without this.
    std::filesystem::create_directories(store.modelPath().parent_path());
    std::ofstream(store.modelPath(), std::ios::binary) << "not a model";

    // Calls the loader directly, without a worker, passing a default progress callback and stop
    // token.
    const auto model = storeLoader(store)({}, {});
    ASSERT_TRUE(model);
    EXPECT_EQ(server.requests(), 1);
    // Loads from disk again, since the returned model alone wouldn't prove that the damaged file
    // was replaced.
    EXPECT_NO_THROW(WhisperModel::load(store.modelPath()));
    std::filesystem::remove_all(folder);
}

TEST(WhisperWorker, StoppingDropsQueuedRequestsAndCancelsTheLoadInHand)
{
    std::atomic<int> loads{0};
    std::atomic<bool> sawStop{false};
    {
        // The worker lives in an inner scope, so its destructor does the stopping and has finished
        // before the checks. The captured flags are declared outside and outlive it.
        RecognitionWorker worker([&](const ModelProgress&, std::stop_token stop) -> std::shared_ptr<const WhisperModel> {
            ++loads;
            // A load as long as a real download: it ends only when asked to.
            while (!stop.stop_requested())
                std::this_thread::sleep_for(1ms);
            sawStop = true;
            throw DownloadError("Download annullato");
        });
        for (int i = 0; i < 4; ++i)
            worker.post(RecognitionRequest::transcribe(std::vector<float>(1600, 0.0f)));
        // Without this wait the worker could be destroyed before taking up any request, and the
        // count would be 0 instead of 1.
        while (loads == 0)
            std::this_thread::sleep_for(1ms);
    }
    // Four requests were posted and one was started; the other three never reached the loader.
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(sawStop);
}

TEST(WhisperWorker, StoppingCancelsADownloadInProgress)
{
    std::ostringstream encoded;
    testing::TestModelShape shape;
    shape.matrices = TensorType::F16;
    writeModelFile(testing::makeTestModel(shape), encoded);
    const std::string body = encoded.str();
    testing::LoopbackServer server;
    // A trickle that would take minutes to finish.
    server.route("/ggml-tiny.bin", {200, body, true, std::string::npos, 64, 1000});

    std::random_device device;
    const auto folder = std::filesystem::temp_directory_path() / ("nomeva-worker-" + std::to_string(device()));
    ModelSource source;
    source.url = server.url("/ggml-tiny.bin");
    source.policy.allowPlainHttp = true;
    ModelStore store(folder, source);
    // Declared before the worker's scope because the final error is heard while the worker is
    // being destroyed.
    std::vector<RecognitionMessage> heard;
    std::mutex heardMutex;
    {
        RecognitionWorker worker(storeLoader(store));
        worker.setListener([&](const RecognitionMessage& m) {
            std::lock_guard lock(heardMutex);
            heard.push_back(m);
        });
        worker.post(RecognitionRequest::init());
        // This second request is still waiting when the worker stops; had it been run, the server
        // would count two requests.
        worker.post(RecognitionRequest::init());
        // Wait until bytes are arriving.
        while (true) {
            const auto m = worker.waitMessage(30s);
            // Leaves the test after 30 silent seconds, where the loop would otherwise go on
            // forever.
            ASSERT_TRUE(m);
            // The opening "downloading" message carries a different text and precedes the load, so
            // only the file name shows that the transfer is under way.
            if (m->status == "downloading" && m->message == "ggml-tiny.bin")
                break;
        }
    }
    std::lock_guard lock(heardMutex);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().status, "error");
    EXPECT_NE(heard.back().message.find("annullato"), std::string::npos) << heard.back().message;
    EXPECT_EQ(server.requests(), 1);
    EXPECT_FALSE(store.cached());
    std::vector<std::string> left;
    // Walks subfolders too and counts regular files only: empty directories may remain, but a
    // partial download may not.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty());
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace nomeva::whisper
