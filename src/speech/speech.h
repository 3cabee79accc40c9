#pragma once

#include "common/scheduler.h"
#include "speech/speech_service.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace nomeva {

// speak and stopSpeech: the only way the application produces or stops speech. Both return
// at once and never report a failure. Used from the user-interface thread only.
class Speech {
public:
    Speech(SpeechTarget& target, Scheduler& scheduler);
    virtual ~Speech();
    Speech(const Speech&) = delete;
    Speech& operator=(const Speech&) = delete;

    // Hands the text on unchanged (not trimmed, possibly empty); it interrupts what is said.
    virtual void speak(const std::string& text);
    // Cancels every pending read-along step, then asks the speech to stop.
    virtual void stopSpeech();

    // A timed highlight step of the assisted read-aloud, run once after delayMs unless
    // stopSpeech comes first.
    void addReadAlongStep(int delayMs, std::function<void()> step);
    std::size_t pendingReadAlongSteps() const { return readAlong_.size(); }

private:
    void cancelReadAlong();

    SpeechTarget& target_;
    Scheduler& scheduler_;
    std::map<std::uint64_t, Scheduler::TimerId> readAlong_;
    std::uint64_t lastStep_ = 0;
};

// Keeps the requests instead of speaking them; for tests of the screens' logic.
class RecordingSpeechTarget final : public SpeechTarget {
public:
    void speakNative(std::string text) override { requests.push_back(SpeechRequest::speak(std::move(text))); }
    void stopNativeSpeech() override { requests.push_back(SpeechRequest::stop()); }

    // The texts of the speak requests, in order.
    std::vector<std::string> spoken() const;

    std::vector<SpeechRequest> requests;
};

} // namespace nomeva
