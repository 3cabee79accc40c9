#pragma once

#include "speech/synthesizer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nomeva::fake {

// What a fake synthesiser was asked to do, shared with the test (the worker thread writes).
struct SynthLog {
    std::mutex mutex;
    std::vector<std::string> calls; // "voices", "select:NAME", "range", "rate", "speak!:TEXT", "speak:TEXT", "stop"
    std::vector<double> rates;      // every rate passed to setRate, accepted or not

    void add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// Holds a speak of one chosen text until the test opens it, to keep the worker busy.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void enterAndWait()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

struct FakeConfig {
    std::vector<Voice> voices;
    RateRange range{0.5, 1.0, 2.0};
    std::set<std::string> failing; // operations that throw once: "voices", "select", "range", "rate", "speak", "stop"
    std::string blockingText;      // speaking this text waits on the gate
    std::shared_ptr<Gate> gate;
};

class FakeSynthesizer final : public Synthesizer {
public:
    FakeSynthesizer(FakeConfig config, std::shared_ptr<SynthLog> log) : config_(std::move(config)), log_(std::move(log))
    {
    }

    std::vector<Voice> voices() override
    {
        log_->add("voices");
        failIfAsked("voices");
        return config_.voices;
    }
    void selectVoice(const Voice& voice) override
    {
        log_->add("select:" + voice.name);
        failIfAsked("select");
    }
    RateRange rateRange() override
    {
        log_->add("range");
        failIfAsked("range");
        return config_.range;
    }
    void setRate(double rate) override
    {
        log_->add("rate");
        {
            std::lock_guard lock(log_->mutex);
            log_->rates.push_back(rate);
        }
        failIfAsked("rate");
        if (rate < config_.range.minimum || rate > config_.range.maximum)
            throw SynthesizerError("velocità rifiutata");
    }
    void speak(const std::string& text, bool interrupt) override
    {
        log_->add((interrupt ? "speak!:" : "speak:") + text);
        if (config_.gate && text == config_.blockingText)
            config_.gate->enterAndWait();
        failIfAsked("speak");
    }
    void stop() override
    {
        log_->add("stop");
        failIfAsked("stop");
    }

private:
    void failIfAsked(const std::string& operation)
    {
        if (config_.failing.erase(operation))
            throw SynthesizerError(operation + " non riuscito");
    }

    FakeConfig config_;
    std::shared_ptr<SynthLog> log_;
};

inline SynthesizerFactory fakeFactory(FakeConfig config, std::shared_ptr<SynthLog> log)
{
    return [config, log]() -> std::unique_ptr<Synthesizer> { return std::make_unique<FakeSynthesizer>(config, log); };
}

} // namespace nomeva::fake
