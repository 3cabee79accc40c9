/*
 * Carries speech requests from callers to a worker thread, so callers never wait for the
 * synthesizer. The first request creates the queue and the thread; the worker builds its
 * synthesizer there and serves requests in order, each new text interrupting the one before. If no
 * synthesizer or thread can be had, requests are dropped silently. Destroying the service closes
 * the queue and waits for the worker.
 */
#include "speech/speech_service.h"

#include <condition_variable>
#include <deque>
#include <exception>

namespace nomeva {

// Shared by the service and its worker; the mutex guards the requests and both flags.
struct SpeechService::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<SpeechRequest> requests;
    bool closed = false;       // no more requests will come
    bool receiverGone = false; // the worker has ended; later requests are dropped

    void endReceiving()
    {
        // Setting the flag and emptying the queue under one lock leaves no gap in which send could
        // add a request that nobody will read.
        std::lock_guard lock(mutex);
        receiverGone = true;
        requests.clear();
    }
};

namespace {

void report(const SpeechService::Diagnostic& diagnostic, const std::string& text)
{
    if (!diagnostic)
        return;
    try {
        diagnostic(text);
    } catch (...) {
        // A broken sink must not take the worker down.
    }
}

// Returns null after reporting the reason, whether the factory threw or returned nothing, so the
// worker has a single failure case to handle.
std::unique_ptr<Synthesizer> createSynthesizer(const SynthesizerFactory& factory,
                                               const SpeechService::Diagnostic& diagnostic)
{
    std::string description;
    try {
        if (auto synthesizer = factory())
            return synthesizer;
        description = "nessun sintetizzatore";
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = "errore sconosciuto";
    }
    report(diagnostic, "TTS nativo non inizializzabile: " + description);
    return nullptr;
}

} // namespace

SpeechService::SpeechService(SynthesizerFactory factory, Diagnostic diagnostic)
    : factory_(std::move(factory)), diagnostic_(std::move(diagnostic))
{
}

SpeechService::~SpeechService()
{
    // Without any request there is neither a queue nor a thread to end.
    if (!queue_)
        return;
    {
        std::lock_guard lock(queue_->mutex);
        // Closing does not discard requests: the worker leaves its loop only when the queue is
        // empty, so those already waiting are still served before the join returns.
        queue_->closed = true;
    }
    queue_->ready.notify_one();
    if (worker_.joinable())
        worker_.join();
}

SpeechService::Queue& SpeechService::queue()
{
    // Concurrent first callers block here until one of them has set everything up, so only one
    // worker is started.
    std::call_once(created_, [this] {
        auto queue = std::make_shared<Queue>();
        try {
            // The worker shares the queue, never the service, so a service that is never
            // destroyed leaves nothing dangling.
            worker_ = std::thread([queue, factory = factory_, diagnostic = diagnostic_] {
                auto synthesizer = createSynthesizer(factory, diagnostic);
                if (!synthesizer) {
                    queue->endReceiving();
                    return;
                }
                prepareForItalian(*synthesizer);
                for (;;) {
                    SpeechRequest request;
                    {
                        std::unique_lock lock(queue->mutex);
                        // The condition is checked before sleeping, so a request queued while the
                        // synthesizer was still being built is not missed.
                        queue->ready.wait(lock, [&] { return !queue->requests.empty() || queue->closed; });
                        // Woken with nothing queued means the service is closing.
                        if (queue->requests.empty())
                            break;
                        // The request is moved out under the lock but served after its release, so
                        // send is not held up while the synthesizer works.
                        request = std::move(queue->requests.front());
                        queue->requests.pop_front();
                    }
                    try {
                        if (request.kind == SpeechRequest::Kind::Speak)
                            synthesizer->speak(request.text, true);
                        else
                            synthesizer->stop();
                    } catch (...) {
                        // Speech is optional; the next request is served as usual.
                    }
                }
                // Destroyed on the thread that created and used it, before the queue stops
                // receiving.
                synthesizer.reset();
                queue->endReceiving();
            });
        } catch (...) {
            // No thread, no speech; the application goes on.
            queue->receiverGone = true;
        }
        queue_ = std::move(queue);
    });
    return *queue_;
}

void SpeechService::send(SpeechRequest request)
{
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        if (q.receiverGone)
            return;
        q.requests.push_back(std::move(request));
    }
    // Notified after the lock is released, so the woken worker does not at once block on the
    // mutex.
    q.ready.notify_one();
}

void SpeechService::speakNative(std::string text)
{
    send(SpeechRequest::speak(std::move(text)));
}

void SpeechService::stopNativeSpeech()
{
    send(SpeechRequest::stop());
}

} // namespace nomeva
