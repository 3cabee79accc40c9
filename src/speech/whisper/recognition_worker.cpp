/*
 * Loads the speech model and transcribes audio on one background thread. Requests enter through
 * the inbox and run() takes them one at a time, loading the model when a request first needs it.
 * Each outcome, errors included, goes through send() to the listener and then to the outbox, which
 * poll() and waitMessage() read. Destroying the worker requests a stop, drops what is still queued
 * and joins the thread.
 */
#include "speech/whisper/recognition_worker.h"

#include "common/numbers.h"

namespace nomeva::whisper {

namespace {

const char* errorName(const std::exception& e)
{
    if (dynamic_cast<const ModelError*>(&e))
        return "ModelError";
    if (dynamic_cast<const DownloadError*>(&e))
        return "DownloadError";
    return "Error";
}

// An error as text: its name, then ": " and its message when it has one.
std::string errorText(const std::exception& e)
{
    const std::string what = e.what();
    return what.empty() ? errorName(e) : std::string(errorName(e)) + ": " + what;
}

} // namespace

// A result carries only its status and text, so noSpeechProbability stays out of the JSON. Other
// statuses carry the message, and the progress key appears only when there is a value.
Json RecognitionMessage::toJson() const
{
    Json j = Json::object();
    j["status"] = status;
    if (status == "result") {
        j["text"] = text;
        return j;
    }
    j["message"] = message;
    if (progress)
        j["progress"] = jsonNumber(*progress);
    return j;
}

ModelLoader storeLoader(ModelStore store)
{
    return [store](const ModelProgress& progress, std::stop_token stop) mutable -> std::shared_ptr<const WhisperModel> {
        // Asked before prepare(), which fills the cache: afterwards an old file and a fresh
        // download look the same, and only the old one is worth fetching again.
        const bool wasCached = store.cached();
        const std::filesystem::path path = store.prepare(progress, stop);
        try {
            return WhisperModel::load(path);
        } catch (const ModelError&) {
            if (!wasCached)
                throw;
            // A damaged cache is only a derived copy: fetch the model again.
            std::error_code ec;
            // prepare() returns an existing file as it is, so the damaged one has to go first.
            std::filesystem::remove(path, ec);
            return WhisperModel::load(store.prepare(progress, stop));
        }
    };
}

RecognitionWorker::RecognitionWorker(ModelLoader loader, TranscribeOptions options)
    : loader_(std::move(loader)), options_(std::move(options))
{
    // Started in the body, when all members are already constructed, because run() uses them at
    // once.
    thread_ = std::thread([this] { run(); });
}

RecognitionWorker::~RecognitionWorker()
{
    // The stop is seen before any queued request runs; the empty entry only wakes the thread.
    stop_.request_stop();
    inbox_.push(std::nullopt);
    if (thread_.joinable())
        thread_.join();
}

void RecognitionWorker::post(RecognitionRequest request)
{
    inbox_.push(std::move(request));
}

std::optional<RecognitionMessage> RecognitionWorker::poll()
{
    return outbox_.tryPop();
}

std::optional<RecognitionMessage> RecognitionWorker::waitMessage(std::chrono::milliseconds timeout)
{
    return outbox_.popFor(timeout);
}

void RecognitionWorker::setListener(std::function<void(const RecognitionMessage&)> listener)
{
    std::lock_guard lock(listenerMutex_);
    listener_ = std::move(listener);
}

// The listener runs on the sending thread with listenerMutex_ held, so a slow one delays both the
// work and setListener(). The message is moved into the outbox last, since the listener reads it
// first.
void RecognitionWorker::send(RecognitionMessage message)
{
    {
        std::lock_guard lock(listenerMutex_);
        if (listener_)
            listener_(message);
    }
    outbox_.push(std::move(message));
}

void RecognitionWorker::load()
{
    send({"downloading", "Inizializzazione modello Whisper", 0.0, {}});
    try {
        const ModelProgress progress = [this](const std::string& file, double percent) {
            send({"downloading", file.empty() ? "modello" : file, roundHalfUp(percent), {}});
        };
        std::shared_ptr<const WhisperModel> model = loader_(progress, stop_.get_token());
        if (!model)
            throw ModelError("Modello non disponibile");
        transcriber_ = std::make_unique<Transcriber>(std::move(model));
        send({"ready", "Modello caricato con successo", std::nullopt, {}, std::nullopt});
    } catch (const std::exception& e) {
        // An empty transcriber_ marks the model as not loaded, so the next init or transcribe
        // request tries again.
        transcriber_.reset();
        send({"error", errorText(e), std::nullopt, {}, std::nullopt});
    }
}

void RecognitionWorker::run()
{
    while (true) {
        std::optional<RecognitionRequest> next = inbox_.pop();
        if (!next || stop_.stop_requested())
            return;
        RecognitionRequest& request = *next;
        if (request.type == "init") {
            if (transcriber_)
                send({"ready", "Modello caricato con successo", std::nullopt, {}, std::nullopt});
            else
                load();
        } else if (request.type == "transcribe") {
            if (!transcriber_)
                load();
            // On a stop, continue is enough: the destructor queues an entry after requesting it,
            // so the next pop returns and the loop ends.
            if (!transcriber_ || stop_.stop_requested())
                continue; // the load failure has been reported
            // A failure costs only this request: the model stays loaded and the loop goes on. An
            // exception leaving the thread function would end the whole process.
            try {
                const Transcript transcript = transcriber_->transcribe(request.audio.data(), request.audio.size(), options_);
                RecognitionMessage result;
                result.status = "result";
                result.text = transcript.text;
                result.noSpeechProbability = transcript.noSpeechProbability;
                send(std::move(result));
            } catch (const std::exception& e) {
                send({"error", "Errore durante il riconoscimento: " + errorText(e), std::nullopt, {}, std::nullopt});
            }
        }
    }
}

} // namespace nomeva::whisper
