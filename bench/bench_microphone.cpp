// From the end of a three-second recording to the evaluated answer: conversion of a 48 kHz stereo
// capture to 16 kHz, the speech check, the worker's transcription on a model of the real tiny
// sizes in the application's 4-bit form with the audio context fitted to the clip, and the
// evaluation of the transcript. Random weights; the worker runs on one thread.
//   build/<dir>/bench/bench_microphone --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "../tests/speech/whisper_test_model.h"
#include "common/clock.h"
#include "engine/microphone.h"
#include "records/data_service.h"
#include "speech/whisper/quantizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace {

using namespace nomeva;

// Builds the model once, on the first call, and hands the same shared instance to every caller.
// The full-precision model is only an intermediate: it goes away when the lambda returns, and the
// quantized one stays.
std::shared_ptr<const whisper::WhisperModel> applicationSizedModel()
{
    static const auto model = [] {
        whisper::testing::TestModelShape shape;
        shape.width = 384;
        shape.heads = 6;
        shape.encoderLayers = 4;
        shape.decoderLayers = 4;
        shape.audioCtx = 1500;
        shape.textCtx = 448;
        shape.mels = 80;
        const whisper::ModelFile f32 = whisper::testing::makeTestModel(shape);
        return std::make_shared<const whisper::WhisperModel>(
            whisper::quantizeModel(f32, whisper::applicationQuantization()));
    }();
    return model;
}

// A voiced second inside three seconds, as the sound card delivers it.
class RecordedVoice final : public AudioCapture {
public:
    bool available() const override { return true; }
    bool probe() override { return true; }
    bool start() override { return true; }
    // Builds the clip anew on each call with the same generator seed, so every iteration hears
    // identical samples.
    CapturedAudio stop() override
    {
        constexpr int rate = 48000;
        // 3 s at 48,000 frames and two channels gives 288,000 floats, all zero at first, which is
        // the silence around the voice.
        CapturedAudio a{rate, 2, std::vector<float>(static_cast<std::size_t>(3 * rate * 2), 0.0f)};
        std::mt19937 rng(3);
        std::normal_distribution<float> breath(0.0f, 0.01f);
        // Only frames 48,000 to 95,999, the second between 1 s and 2 s, receive sound.
        for (int i = rate; i < 2 * rate; ++i) {
            const double t = static_cast<double>(i) / rate;
            // 280 Hz and 700 Hz are multiples of the 140 Hz base, as in a voiced sound. The three
            // sines together stay within 0.35, and the noise adds a little on top.
            const float v = static_cast<float>(0.2 * std::sin(2 * M_PI * 140 * t) + 0.1 * std::sin(2 * M_PI * 280 * t)
                                               + 0.05 * std::sin(2 * M_PI * 700 * t))
                + breath(rng);
            // Channels are interleaved: frame 48,000 fills samples 96,000 and 96,001. Both carry
            // the same value.
            a.samples[static_cast<std::size_t>(2 * i)] = v;
            a.samples[static_cast<std::size_t>(2 * i + 1)] = v;
        }
        return a;
    }
};

void BM_EndOfRecordingToEvaluatedAnswer(benchmark::State& state)
{
    // The process id keeps runs going on at the same time out of each other's store.
    const auto dir = std::filesystem::temp_directory_path() / ("nomeva-bench-mic-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block ends before the folder is removed, so the store, the presenter and its
        // worker are destroyed while their files still exist.
        FixedClock clock(1781532245123);
        LocalStore store(dir / kStoreFileName);
        PreferenceStore preferences(dir / kPreferencesFileName);
        DataService data(store, preferences, clock);
        data.saveUserProfile({{"voiceSupport", "preferred"}, {"accessProfile", "standard-guided"}});
        ExerciseRunState run;
        ItemPresenter items(run, data, clock);
        RecordedVoice capture;
        ManualScheduler scheduler;
        // Set by the factory below when the presenter asks for a recognizer, and null until then.
        // Ownership goes to the presenter through the returned unique_ptr; this pointer only lets
        // the benchmark reach the worker.
        WorkerRecognizer* worker = nullptr;
        MicrophonePresenter mic(items, capture,
                                [&]() -> std::unique_ptr<Recognizer> {
                                    auto made = std::make_unique<WorkerRecognizer>(
                                        [](const whisper::ModelProgress&, std::stop_token) { return applicationSizedModel(); });
                                    worker = made.get();
                                    return made;
                                },
                                scheduler);
        // A fresh one-item naming session for each iteration, with no responses yet, so nothing
        // from the previous answer carries over.
        const auto planned = [&] {
            ExerciseRunState s;
            s.exerciseType = "naming";
            s.items = Json::array({{{"id", "w1"}, {"word", "cane"}, {"category", "animali"}}});
            s.supportConfig = {{"type", "naming"}, {"band", "medio"}, {"itemCount", 1}, {"autoCueOnLoad", 0}};
            s.session = {{"type", "naming"}, {"startedAt", "2026-06-15T14:04:05.123Z"}, {"responses", Json::array()}};
            return s;
        };
        // The first tap sets off the loading of the model. Waiting here until the state leaves
        // "loading" keeps building and quantizing out of the measured loop.
        mic.tap();
        deliverUntil(mic, worker, [&] { return mic.recognitionState() != "loading"; });
        if (mic.recognitionState() != "ready") {
            state.SkipWithError("the model did not load");
            return;
        }
        std::size_t answered = 0;
        for (auto _ : state) {
            state.PauseTiming();
            items.begin(planned());
            mic.tap(); // recording
            state.ResumeTiming();
            // The manual scheduler jumps over the recording time at once, so the three seconds of
            // speaking are not part of the result.
            scheduler.advance(kRecordingMs);
            // The measured span lasts until the presenter no longer shows a recording, with the
            // worker's results delivered meanwhile.
            deliverUntil(mic, worker, [&] { return !mic.view().recording; });
            state.PauseTiming();
            // With random weights the transcript cannot be foreseen, so either outcome counts as
            // handled: an attempt was recorded, or the status begins with "Non ho sentito". rfind
            // with position 0 is a prefix test.
            answered += items.view().attempts > 0 || items.view().status.text.rfind("Non ho sentito", 0) == 0 ? 1 : 0;
            data.clearPendingSession();
            state.ResumeTiming();
        }
        // Each iteration must have ended in one of the two outcomes: 19 handled out of 20 marks
        // the run as an error.
        if (answered != static_cast<std::size_t>(state.iterations()))
            state.SkipWithError("a recording was not evaluated");
    }
    // The error_code overload keeps a failed clean-up from throwing.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
// Transcription runs on the worker's thread, which the main thread's processor time would not
// show, so real time is reported.
BENCHMARK(BM_EndOfRecordingToEvaluatedAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
