#include "speech/speech.h"

namespace nomeva {

Speech::Speech(SpeechTarget& target, Scheduler& scheduler) : target_(target), scheduler_(scheduler) {}

Speech::~Speech()
{
    // The steps point back here; none may run after the owner is gone.
    cancelReadAlong();
}

void Speech::speak(const std::string& text)
{
    try {
        target_.speakNative(text);
    } catch (...) {
        // Speech is optional: practice goes on silently.
    }
}

void Speech::stopSpeech()
{
    cancelReadAlong();
    try {
        target_.stopNativeSpeech();
    } catch (...) {
        // As for speak.
    }
}

void Speech::addReadAlongStep(int delayMs, std::function<void()> step)
{
    const std::uint64_t key = ++lastStep_;
    readAlong_[key] = 0;
    const auto id = scheduler_.schedule(delayMs, [this, key, step = std::move(step)] {
        readAlong_.erase(key);
        if (step)
            step();
    });
    // A scheduler may run a task of no delay before schedule returns; then it is gone already.
    if (const auto it = readAlong_.find(key); it != readAlong_.end())
        it->second = id;
}

void Speech::cancelReadAlong()
{
    auto pending = std::move(readAlong_);
    readAlong_.clear();
    for (const auto& [key, id] : pending)
        scheduler_.cancel(id);
}

std::vector<std::string> RecordingSpeechTarget::spoken() const
{
    std::vector<std::string> texts;
    for (const auto& request : requests)
        if (request.kind == SpeechRequest::Kind::Speak)
            texts.push_back(request.text);
    return texts;
}

} // namespace nomeva
