#pragma once

#include "common/json.h"
#include "common/scheduler.h"
#include "engine/item_presenter.h"
#include "speech/whisper/recognition_worker.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nomeva {

// Whether the profile asks for voice input at all ("avoid" or nothing stored means no).
bool voiceEnabled(const Json& profile);
// Whether the naming screen offers the microphone: the one rule every screen asks.
bool voiceShown(const Json& profile);

// What a microphone delivered: interleaved samples at its own rate.
struct CapturedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};

// The microphone. Implementations: Qt Multimedia in the window, a WAV file or none for tests and
// the command line.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    virtual bool available() const = 0;
    // Opens the device and closes it again; false when it cannot be opened.
    virtual bool probe() = 0;
    // Opens the device and starts recording; false when it cannot be opened.
    virtual bool start() = 0;
    // Stops and returns what was recorded; throws when the recording failed.
    virtual CapturedAudio stop() = 0;
};

// No microphone on this machine (`--mic none`).
class NoCapture final : public AudioCapture {
public:
    bool available() const override { return false; }
    bool probe() override { return false; }
    bool start() override { return false; }
    CapturedAudio stop() override { throw std::runtime_error("nessun microfono"); }
};

// Plays a WAV file as the microphone (`--mic-wav FILE`): opening fails when the file is missing,
// and a recording delivers three seconds at the file's own rate: its start, then silence.
class WavFileCapture final : public AudioCapture {
public:
    explicit WavFileCapture(std::filesystem::path path) : path_(std::move(path)) {}
    bool available() const override { return true; }
    bool probe() override;
    bool start() override { return probe(); }
    CapturedAudio stop() override;

private:
    std::filesystem::path path_;
};

// The side of the recognition worker the microphone talks to.
class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual void post(whisper::RecognitionRequest request) = 0;
    // The next message back, if one is waiting.
    virtual std::optional<whisper::RecognitionMessage> poll() { return std::nullopt; }
    // `waiting` is called, on any thread, whenever a message is queued for poll.
    virtual void setListener(std::function<void()> waiting) { (void)waiting; }
};
using RecognizerFactory = std::function<std::unique_ptr<Recognizer>()>;

// The recognition worker itself; its messages reach the presenter through whatever the host uses
// to come back to the view's thread.
class WorkerRecognizer final : public Recognizer {
public:
    // A three-second answer is a word or a short phrase: 32 tokens bound the wait when the model
    // does not stop by itself.
    explicit WorkerRecognizer(whisper::ModelLoader loader)
        : worker_(std::move(loader), whisper::TranscribeOptions{"it", 32, whisper::kFitToClip})
    {
    }
    void post(whisper::RecognitionRequest request) override { worker_.post(std::move(request)); }
    std::optional<whisper::RecognitionMessage> poll() override { return worker_.poll(); }
    void setListener(std::function<void()> waiting) override
    {
        worker_.setListener([waiting = std::move(waiting)](const whisper::RecognitionMessage&) {
            if (waiting)
                waiting();
        });
    }
    whisper::RecognitionWorker& worker() { return worker_; }

private:
    whisper::RecognitionWorker worker_;
};

// Recognition workers over the model the loader gives.
RecognizerFactory workerRecognizers(whisper::ModelLoader loader);

inline constexpr int kRecordingMs = 3000;
inline constexpr int kPreparationLimitMs = 30000;
// Longest recording accepted, in seconds at any rate.
inline constexpr double kMaxRecordingSeconds = 30.0;
// A recording is heard only when its loud frames reach this level and stand out of its quiet
// frames by kSpeechContrastDb: steady noise is as loud in every frame.
inline constexpr double kSpeechLevelDb = -50.0;
inline constexpr double kSpeechContrastDb = 6.0;
inline constexpr double kNoSpeechLimit = 0.6;

struct SpeechLevel {
    double loudDb = -200.0;  // 90th percentile of 30-ms frame levels
    double quietDb = -200.0; // 10th percentile
};
SpeechLevel measureSpeechLevel(const std::vector<float>& samples16k);
bool speechHeard(const std::vector<float>& samples16k);

// Checks a recording and turns it into 16 kHz mono; throws std::invalid_argument when it is not
// usable (no rate, no channel, no frames, non-finite samples, too long).
std::vector<float> toSpeechSamples(const CapturedAudio& audio);

struct MicView {
    bool visible = false;
    bool enabled = false;
    bool recording = false;
    std::string label = "Voce opzionale";
    MessageLine status{"La via principale è la risposta scritta. La voce resta opzionale e può essere attivata solo se utile.", "info"};
};

// The microphone button of the naming screen and its status line. The transcript goes to the item
// presenter as a voice answer when it still belongs to the item it was recorded for.
class MicrophonePresenter {
public:
    MicrophonePresenter(ItemPresenter& items, AudioCapture& capture, RecognizerFactory recognizers,
                        Scheduler& scheduler);
    ~MicrophonePresenter();

    // Redraws from the profile and the recognition state.
    void showMicState();
    // A naming session starts: a transcript still in flight is dropped, hidden voice resets the
    // recognition state, and the status line tells which answer channels are open. The item
    // presenter calls it before the first item.
    void setupNamingChannels();
    // The user left the naming screen: a recording stops unheard and a transcript in flight is
    // dropped; the item stays as it was.
    void leave();
    void tap();
    void prepareRecognizer();
    // A message from the worker, delivered on the view's thread.
    void receive(const whisper::RecognitionMessage& message);
    // The worker failed outside its messages.
    void workerFailed();

    const MicView& view() const { return view_; }
    const std::string& recognitionState() const { return state_; }
    bool granted() const { return granted_; }
    int progress() const { return progress_; }

private:
    struct Ticket {
        int session = 0;
        std::string type;
        int itemIndex = 0;
        Json itemId;
        bool operator==(const Ticket&) const = default;
    };
    Json profile() const;
    std::optional<Ticket> currentTicket() const;
    void recordAndTranscribe();
    void finishRecording();
    void failProcessing();
    void cancelTimer();
    void setStatus(std::string text, std::string state);

    ItemPresenter& items_;
    AudioCapture& capture_;
    RecognizerFactory recognizers_;
    Scheduler& scheduler_;
    std::unique_ptr<Recognizer> recognizer_;
    std::string state_ = "idle";
    bool recording_ = false;
    bool granted_ = false;
    int progress_ = 0;
    std::optional<Scheduler::TimerId> timer_;
    std::optional<Scheduler::TimerId> recordingTimer_;
    std::optional<Ticket> pending_; // what the transcript in flight was recorded for
    MicView view_;
};

// Waits for the worker's messages and hands them to the presenter until `done` holds, for hosts
// without an event loop; a worker that is missing or silent for `limit` counts as failed.
void deliverUntil(MicrophonePresenter& mic, WorkerRecognizer* worker, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::minutes(10));

} // namespace nomeva
