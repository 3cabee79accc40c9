#pragma once

#include "speech/synthesizer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace nomeva {

struct SpeechRequest {
    enum class Kind { Speak, Stop };
    Kind kind = Kind::Speak;
    std::string text;

    static SpeechRequest speak(std::string text) { return {Kind::Speak, std::move(text)}; }
    static SpeechRequest stop() { return {Kind::Stop, {}}; }
    bool operator==(const SpeechRequest&) const = default;
};

// Where speak and stopSpeech send their requests. Implementations return at once.
class SpeechTarget {
public:
    virtual ~SpeechTarget() = default;
    virtual void speakNative(std::string text) = 0;
    virtual void stopNativeSpeech() = 0;
};

// One worker thread that owns one synthesiser and works through an unbounded queue of
// requests, each text interrupting the one before. Queue and worker are created at the first
// request, exactly once even when the first requests come from several threads at once. If
// the synthesiser cannot be created the service stays silent and requests are dropped.
class SpeechService final : public SpeechTarget {
public:
    using Diagnostic = std::function<void(std::string_view)>;

    explicit SpeechService(SynthesizerFactory factory, Diagnostic diagnostic = {});
    // Lets the worker finish the requests already queued, then releases the synthesiser.
    ~SpeechService() override;
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    void speakNative(std::string text) override;
    void stopNativeSpeech() override;

private:
    struct Queue;
    Queue& queue();
    void send(SpeechRequest request);

    SynthesizerFactory factory_;
    Diagnostic diagnostic_;
    std::once_flag created_;
    std::shared_ptr<Queue> queue_;
    std::thread worker_;
};

// The process-wide service over the platform synthesiser. Never destroyed: its worker lives
// until the process ends.
SpeechService& nativeSpeechService();

// The installed voices of the platform synthesiser as "name (tag)"; throws SynthesizerError.
std::vector<std::string> nativeVoices();

} // namespace nomeva
