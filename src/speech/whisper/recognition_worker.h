#pragma once

#include "common/json.h"
#include "speech/whisper/model_store.h"
#include "speech/whisper/whisper.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace nomeva::whisper {

// To the worker: "init" (load the model if needed) or "transcribe" (16 kHz mono samples).
struct RecognitionRequest {
    std::string type;
    std::vector<float> audio;

    static RecognitionRequest init() { return {"init", {}}; }
    static RecognitionRequest transcribe(std::vector<float> samples) { return {"transcribe", std::move(samples)}; }
};

// From the worker: status "downloading" (message, progress), "ready" (message), "result" (text) or
// "error" (message).
struct RecognitionMessage {
    std::string status;
    std::string message;
    std::optional<double> progress;
    std::string text;
    // With a result: the no-speech token's probability at the first decoding step.
    std::optional<double> noSpeechProbability;

    Json toJson() const;
};

// Loads the model, reporting each file's progress; throws on failure. A stop request asks it to
// give up (a download in progress is cancelled).
using ModelLoader =
    std::function<std::shared_ptr<const WhisperModel>(const ModelProgress& progress, std::stop_token stop)>;

// The application's loader: the cached model of the store, fetched and quantised on first use.
// A cached file that no longer loads is fetched again.
ModelLoader storeLoader(ModelStore store);

// Thread-safe first-in first-out queue.
template <typename T>
class MessageQueue {
public:
    void push(T value)
    {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(value));
        }
        ready_.notify_one();
    }

    std::optional<T> tryPop()
    {
        std::lock_guard lock(mutex_);
        if (items_.empty())
            return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    T pop()
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty(); });
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

    std::optional<T> popFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [&] { return !items_.empty(); }))
            return std::nullopt;
        T value = std::move(items_.front());
        items_.pop_front();
        return value;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

// One background thread that owns the model and talks only by messages. A failed load leaves it
// without a model, so the next request tries the whole load again.
class RecognitionWorker {
public:
    explicit RecognitionWorker(ModelLoader loader, TranscribeOptions options = {});
    // Cancels a load in progress, finishes a transcription in hand, drops every queued request
    // and joins the thread.
    ~RecognitionWorker();
    RecognitionWorker(const RecognitionWorker&) = delete;
    RecognitionWorker& operator=(const RecognitionWorker&) = delete;

    void post(RecognitionRequest request);
    // The next outgoing message, if any.
    std::optional<RecognitionMessage> poll();
    std::optional<RecognitionMessage> waitMessage(std::chrono::milliseconds timeout);
    // Called on the worker thread for every outgoing message (besides queueing it for poll).
    void setListener(std::function<void(const RecognitionMessage&)> listener);

private:
    void run();
    void load();
    void send(RecognitionMessage message);

    ModelLoader loader_;
    TranscribeOptions options_;
    std::unique_ptr<Transcriber> transcriber_;
    MessageQueue<std::optional<RecognitionRequest>> inbox_; // empty entry: stop
    MessageQueue<RecognitionMessage> outbox_;
    std::mutex listenerMutex_;
    std::function<void(const RecognitionMessage&)> listener_;
    std::stop_source stop_;
    std::thread thread_;
};

} // namespace nomeva::whisper
