// How long speak takes to return to the user-interface thread while the speech worker is busy.
#include "common/scheduler.h"
#include "speech/espeak_synthesizer.h"
#include "speech/speech.h"
#include "speech/speech_service.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using namespace nomeva;

// Holds the worker inside its first speak until released: the busiest a worker can be.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

class HeldSynthesizer final : public Synthesizer {
public:
    explicit HeldSynthesizer(std::shared_ptr<Hold> hold) : hold_(std::move(hold)) {}
    std::vector<Voice> voices() override { return {{"it", "Italiano", "it-IT"}}; }
    void selectVoice(const Voice&) override {}
    RateRange rateRange() override { return {0.5, 1.0, 2.0}; }
    void setRate(double) override {}
    void speak(const std::string&, bool) override
    {
        std::unique_lock lock(hold_->mutex);
        hold_->entered = true;
        hold_->changed.notify_all();
        hold_->changed.wait(lock, [&] { return hold_->released; });
    }
    void stop() override {}

private:
    std::shared_ptr<Hold> hold_;
};

const std::string kPrompt = "Prova ancora: è la parola CASA, una cosa di tutti i giorni.";

// The worker is stuck in speak for the whole run, so every call only queues.
void BM_SpeakWhileWorkerHeld(benchmark::State& state)
{
    auto hold = std::make_shared<Hold>();
    SpeechService service([hold] { return std::make_unique<HeldSynthesizer>(hold); });
    ManualScheduler scheduler;
    Speech speech(service, scheduler);
    speech.speak("prima");
    {
        std::unique_lock lock(hold->mutex);
        hold->changed.wait(lock, [&] { return hold->entered; });
    }
    for (auto _ : state)
        speech.speak(kPrompt);
    {
        std::lock_guard lock(hold->mutex);
        hold->released = true;
    }
    hold->changed.notify_all();
}
// Fixed so the queue left behind stays small enough to drain quickly.
BENCHMARK(BM_SpeakWhileWorkerHeld)->Iterations(200000)->Repetitions(5)->ReportAggregatesOnly(true);

// The worker really synthesises every text with espeak-ng into memory, competing for the
// machine and for the queue's lock.
void BM_SpeakWhileEspeakSynthesises(benchmark::State& state)
{
    SpeechService service(espeakFactory(EspeakSynthesizer::Output::Memory));
    ManualScheduler scheduler;
    Speech speech(service, scheduler);
    for (auto _ : state)
        speech.speak("Il gatto dorme.");
}
BENCHMARK(BM_SpeakWhileEspeakSynthesises)->Iterations(1000)->Repetitions(3)->ReportAggregatesOnly(true);

// Each call timed on its own: the slow tail is what a user would notice.
void BM_SpeakTailWhileEspeakSynthesises(benchmark::State& state)
{
    SpeechService service(espeakFactory(EspeakSynthesizer::Output::Memory));
    ManualScheduler scheduler;
    Speech speech(service, scheduler);
    speech.speak("Il gatto dorme."); // starts the worker; that first call is measured below
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        speech.speak("Il gatto dorme.");
        const auto end = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(end - start).count();
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_SpeakTailWhileEspeakSynthesises)->Iterations(2000)->UseManualTime();

// The very first speak also creates the queue and starts the worker thread.
void BM_FirstSpeakCreatesTheWorker(benchmark::State& state)
{
    auto hold = std::make_shared<Hold>();
    hold->released = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto service = std::make_unique<SpeechService>([hold] { return std::make_unique<HeldSynthesizer>(hold); });
        state.ResumeTiming();
        service->speakNative(kPrompt);
        state.PauseTiming();
        service.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSpeakCreatesTheWorker)->Iterations(2000);

} // namespace

BENCHMARK_MAIN();
