/*
 * Takes a spoken answer from the microphone button to the naming exercise. tap checks profile and
 * permission, then has prepareRecognizer load the worker or, once state_ is "ready", starts a
 * recording; so the first press prepares and a later one records. When the recording timer fires,
 * finishRecording turns the clip into 16 kHz mono and posts it, and receive submits the transcript
 * only if the item it was recorded for is still open. pending_ carries that item's ticket, while
 * recording_ stays true from the start of the capture until a result, a failure or leave.
 */
#include "engine/microphone.h"

#include "content/access_profiles.h"
#include "content/normalize.h"
#include "speech/whisper/audio_input.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace nomeva {

namespace {

const char* const kAugmentative = "high-support-augmentative";
const char* const kProcessingFailed = "Non sono riuscito a elaborare l'audio. Riprova o usa la risposta scritta.";
const char* const kNothingHeard = "Non ho sentito nessuna parola. Riprova oppure scrivi la risposta.";

// A missing key, a value that is not a string and a profile that is not an object all read as
// empty, which voiceEnabled takes as no voice.
std::string text(const Json& object, const char* key)
{
    const auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double levelDb(double rms)
{
    // An rms of 1.0 gives 0 dB and 0.1 gives -20 dB. Zero has no finite logarithm, and two
    // infinite levels would make the contrast in speechHeard NaN, so pure silence gets a finite
    // value.
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

} // namespace

bool voiceEnabled(const Json& profile)
{
    const std::string voice = text(profile, "voiceSupport");
    return !voice.empty() && voice != "avoid";
}

bool voiceShown(const Json& profile)
{
    // The augmentative profile hides the microphone even when its voiceSupport would allow it.
    return voiceEnabled(profile) && resolveAccessProfileId(profile) != kAugmentative;
}

// Takes the level of each whole 30 ms frame and returns the 90th and 10th percentiles, so one
// click or dropout does not decide the result. One second is 16000 samples, hence 33 frames, and
// the sorted indexes are 28 (0.9 * 32 = 28.8) and 3 (3.2). A tail shorter than a frame is ignored.
SpeechLevel measureSpeechLevel(const std::vector<float>& samples)
{
    constexpr std::size_t frame = 480; // 30 ms at 16 kHz
    std::vector<double> levels;
    for (std::size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0;
        for (std::size_t i = start; i < start + frame; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(levelDb(std::sqrt(sum / frame)));
    }
    // Fewer than 480 samples give no frame, and size() - 1 below would wrap around.
    if (levels.empty())
        return {};
    std::sort(levels.begin(), levels.end());
    const auto at = [&](double fraction) {
        return levels[static_cast<std::size_t>(fraction * static_cast<double>(levels.size() - 1))];
    };
    return {at(0.9), at(0.1)};
}

bool speechHeard(const std::vector<float>& samples)
{
    const SpeechLevel level = measureSpeechLevel(samples);
    // Both tests are needed: a steady hum can be loud enough, but its loud and quiet frames lie
    // close together, so the contrast rejects it.
    return level.loudDb >= kSpeechLevelDb && level.loudDb - level.quietDb >= kSpeechContrastDb;
}

std::vector<float> toSpeechSamples(const CapturedAudio& audio)
{
    if (audio.sampleRate <= 0)
        throw std::invalid_argument("frequenza di campionamento nulla");
    if (audio.channels <= 0)
        throw std::invalid_argument("nessun canale");
    const std::size_t channels = static_cast<std::size_t>(audio.channels);
    // Integer division drops an incomplete last frame: 7 stereo samples make 3 frames.
    const std::size_t frames = audio.samples.size() / channels;
    if (frames == 0)
        throw std::invalid_argument("nessun campione");
    if (static_cast<double>(frames) > kMaxRecordingSeconds * audio.sampleRate)
        throw std::invalid_argument("registrazione troppo lunga");
    std::vector<float> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            const float v = audio.samples[f * channels + c];
            // A single NaN or infinity rejects the clip, since it would spread through the average
            // and the resampling into the measured level.
            if (!std::isfinite(v))
                throw std::invalid_argument("campioni non validi");
            sum += v;
        }
        mono[f] = static_cast<float>(sum / static_cast<double>(channels));
    }
    return audio.sampleRate == 16000 ? mono : whisper::resampleTo16k(mono, audio.sampleRate);
}

bool WavFileCapture::probe()
{
    std::error_code error;
    // The error_code overload reports a failed lookup as false instead of throwing.
    return std::filesystem::is_regular_file(path_, error);
}

CapturedAudio WavFileCapture::stop()
{
    whisper::WavAudio wav = whisper::readWav(path_);
    // Counts samples over all channels and multiplies before dividing, so parts of a second are
    // kept. The resize below also cuts a longer file to this length.
    const std::size_t limit = static_cast<std::size_t>(wav.sampleRate) * static_cast<std::size_t>(wav.channels)
        * kRecordingMs / 1000;
    // A microphone keeps listening after the speaker stops: a shorter file is followed by silence.
    wav.samples.resize(limit, 0.0f);
    return {wav.sampleRate, wav.channels, std::move(wav.samples)};
}

RecognizerFactory workerRecognizers(whisper::ModelLoader loader)
{
    // The closure keeps the loader and passes it on without moving it, so the factory can build
    // more than one recognizer.
    return [loader = std::move(loader)]() -> std::unique_ptr<Recognizer> {
        return std::make_unique<WorkerRecognizer>(loader);
    };
}

MicrophonePresenter::MicrophonePresenter(ItemPresenter& items, AudioCapture& capture, RecognizerFactory recognizers,
                                         Scheduler& scheduler)
    : items_(items), capture_(capture), recognizers_(std::move(recognizers)), scheduler_(scheduler)
{
    items_.setNamingChannels([this] { setupNamingChannels(); });
}

MicrophonePresenter::~MicrophonePresenter()
{
    // The naming callback and both timers capture this, so all three are withdrawn before the
    // object goes away.
    items_.setNamingChannels({});
    cancelTimer();
    if (recordingTimer_)
        scheduler_.cancel(*recordingTimer_);
}

Json MicrophonePresenter::profile() const
{
    return items_.currentProfile();
}

void MicrophonePresenter::setStatus(std::string line, std::string state)
{
    view_.status = {std::move(line), std::move(state)};
    // The status line belongs to the naming screen: a late worker message must not write on
    // another exercise or on the summary.
    if (items_.view().screen == "exercise-naming")
        items_.setStatus(view_.status);
}

// Derives button and status line from state_ and the profile, and clears the recording flag. It
// overwrites label and status, so a caller wanting other words must set them after this call.
void MicrophonePresenter::showMicState()
{
    const Json p = profile();
    const bool preferred = text(p, "voiceSupport") == "preferred";
    view_.recording = false;
    if (!voiceShown(p)) {
        view_.visible = false;
        view_.enabled = false;
        setStatus(resolveAccessProfileId(p) == kAugmentative
                      ? "Percorso aumentativo attivo: puoi indicare, scegliere o chiedere aiuto. La voce resta disattivata per ridurre carico e frustrazione."
                      : "La risposta scritta resta la via principale in questo profilo iniziale. La voce è disattivata per evitare carico inutile.",
                  "info");
        return;
    }
    view_.visible = true;
    view_.enabled = state_ != "loading";
    if (state_ == "loading") {
        view_.label = "Preparazione voce...";
        setStatus("Scarico il modulo vocale" + (progress_ > 0 ? " (" + std::to_string(progress_) + "%)" : std::string())
                      + " solo per questo esercizio. Al primo utilizzo può richiedere un po'. Quando è pronto, tocca di nuovo il microfono per parlare.",
                  "warning");
    } else if (state_ == "ready") {
        view_.label = preferred ? "Tocca e parla" : "Prova la voce";
        setStatus("Riconoscimento vocale pronto. Usalo solo se aiuta davvero il recupero, altrimenti continua a scrivere.", "info");
    } else if (state_ == "error") {
        view_.label = "Riprova voce";
        setStatus("Il modulo vocale non è disponibile in questo momento. Puoi comunque continuare con l'inserimento manuale.", "error");
    } else {
        view_.label = preferred ? "Attiva voce" : "Voce opzionale";
        setStatus(preferred ? "Puoi usare la voce, ma se non aiuta torna senza problemi alla risposta scritta."
                            : "La risposta scritta resta la via principale. La voce si attiva solo se in questo momento può essere utile.",
                  "info");
    }
}

void MicrophonePresenter::setupNamingChannels()
{
    // Runs first so that a clip begun for the previous item is dropped before the new one is set
    // up.
    leave();
    const Json p = profile();
    if (voiceShown(p)) {
        showMicState();
        return;
    }
    // After leave, recording_ is still true only when the clip is already with the worker; state_
    // then waits for its result. Otherwise "idle" makes the next allowed tap prepare the
    // recognizer again.
    if (!recording_) {
        state_ = "idle";
        cancelTimer();
    }
    view_.visible = false;
    view_.enabled = false;
    view_.recording = false;
    setStatus(resolveAccessProfileId(p) == kAugmentative
                  ? "Percorso aumentativo attivo: puoi indicare il simbolo giusto, chiedere aiuto o scrivere solo se "
                    "utile. La voce resta disattivata per ridurre frustrazione."
                  : "La risposta scritta resta la via principale in questo profilo iniziale. La voce è disattivata per "
                    "evitare carico inutile.",
              "info");
}

void MicrophonePresenter::leave()
{
    // Without a ticket, receive discards the transcript of a clip already posted.
    pending_.reset();
    if (!recordingTimer_)
        return; // no recording, or one already with the worker: its transcript now answers nothing
    scheduler_.cancel(*recordingTimer_);
    recordingTimer_.reset();
    try {
        (void)capture_.stop();
    } catch (const std::exception&) {
        // nothing was going to be heard anyway
    }
    // The cancelled clip will bring no result to clear this, and while it is true tap refuses to
    // record.
    recording_ = false;
    view_.recording = false;
    showMicState();
}

void MicrophonePresenter::tap()
{
    if (!voiceShown(profile())) {
        setStatus("In questo profilo iniziale la voce resta disattivata. Prosegui con la risposta scritta.", "warning");
        return;
    }
    // The probe is skipped once it has succeeded, until a failed start clears granted_ again.
    if (!granted_) {
        if (!capture_.available()) {
            setStatus("Il microfono non è disponibile su questo dispositivo o browser. Puoi continuare con la risposta scritta.", "error");
            return;
        }
        setStatus("Richiesta permesso microfono…", "info");
        if (!capture_.probe()) {
            setStatus("Permesso microfono non concesso. Puoi attivarlo dalle impostazioni, oppure continuare con la risposta scritta.", "error");
            return;
        }
        granted_ = true;
    }
    if (state_ == "idle" || state_ == "error") {
        prepareRecognizer();
        return;
    }
    // Taps while loading, recording or waiting for a transcript do nothing.
    if (state_ == "ready" && !recording_)
        recordAndTranscribe();
}

void MicrophonePresenter::prepareRecognizer()
{
    if (state_ != "idle" && state_ != "error")
        return;
    // Built once and kept, so a retry after an error posts init to the same recognizer. A factory
    // that throws and one that returns null end the same way.
    if (!recognizer_) {
        try {
            recognizer_ = recognizers_();
        } catch (const std::exception&) {
            recognizer_.reset();
        }
        if (!recognizer_) {
            workerFailed();
            return;
        }
    }
    state_ = "loading";
    progress_ = 0;
    cancelTimer();
    // Gives up on a preparation that shows no sign of life; receive cancels this timer on "ready",
    // on an error or on progress above zero.
    timer_ = scheduler_.schedule(kPreparationLimitMs, [this] {
        timer_.reset();
        if (state_ == "loading") {
            state_ = "error";
            showMicState();
        }
    });
    showMicState();
    recognizer_->post(whisper::RecognitionRequest::init());
}

void MicrophonePresenter::cancelTimer()
{
    if (timer_)
        scheduler_.cancel(*timer_);
    timer_.reset();
}

// Names the open item by session, exercise, position and id, so the same item in a later session
// does not match. No item, or a closed one, gives no ticket.
std::optional<MicrophonePresenter::Ticket> MicrophonePresenter::currentTicket() const
{
    const ExerciseRunState& run = items_.state();
    if (!run.hasItem(run.exerciseType) || run.itemClosed)
        return std::nullopt;
    const Json& item = run.items[static_cast<std::size_t>(run.itemIndex)];
    return Ticket{items_.sessionsBegun(), run.exerciseType, run.itemIndex,
                  item.is_object() ? item.value("id", Json()) : Json()};
}

void MicrophonePresenter::recordAndTranscribe()
{
    const std::optional<Ticket> ticket = currentTicket();
    bool opened = false;
    try {
        opened = capture_.start();
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) {
        recording_ = false;
        // Makes the next tap probe the microphone again. state_ stays "ready", so a successful
        // probe leads straight to a new recording.
        granted_ = false;
        view_.recording = false;
        view_.label = "Tocca e parla";
        setStatus("Non riesco ad accedere al microfono. Puoi continuare con la risposta scritta.", "error");
        return;
    }
    recording_ = true;
    pending_ = ticket;
    items_.markVoiceInput();
    view_.recording = true;
    view_.label = "Ascolto...";
    setStatus("Parla ora...", "info");
    recordingTimer_ = scheduler_.schedule(kRecordingMs, [this] {
        // Cleared before finishRecording because leave reads an empty timer as a clip that is no
        // longer being captured.
        recordingTimer_.reset();
        finishRecording();
    });
}

void MicrophonePresenter::finishRecording()
{
    setStatus("Elaborazione vocale in corso...", "warning");
    std::vector<float> samples;
    try {
        samples = toSpeechSamples(capture_.stop());
    } catch (const std::exception&) {
        failProcessing();
        return;
    }
    // A quiet clip is answered with a made-up result message, so the ticket check, the state reset
    // and the status line follow the same path as a real transcript.
    if (!speechHeard(samples)) {
        // Whisper writes words even for silence; a quiet clip never reaches it.
        whisper::RecognitionMessage empty;
        empty.status = "result";
        empty.noSpeechProbability = 1.0;
        receive(empty);
        return;
    }
    // recording_ stays true here, which blocks further taps until the worker answers.
    recognizer_->post(whisper::RecognitionRequest::transcribe(std::move(samples)));
}

void MicrophonePresenter::failProcessing()
{
    recording_ = false;
    pending_.reset();
    // Only the clip failed, not the recognizer, so the next tap can record without loading again.
    state_ = "ready";
    showMicState();
    view_.label = "Tocca e parla";
    setStatus(kProcessingFailed, "error");
}

void MicrophonePresenter::receive(const whisper::RecognitionMessage& message)
{
    if (message.status == "ready") {
        cancelTimer();
        state_ = "ready";
        showMicState();
    } else if (message.status == "downloading") {
        state_ = "loading";
        if (message.progress)
            progress_ = static_cast<int>(std::lround(*message.progress));
        // Progress above zero proves the worker is alive, and a slow download may then outlast the
        // preparation limit.
        if (message.progress && *message.progress > 0)
            cancelTimer();
        showMicState();
    } else if (message.status == "result") {
        recording_ = false;
        state_ = "ready";
        const std::optional<Ticket> recordedFor = pending_;
        // Taken and cleared before the checks, so a ticket serves for one transcript only.
        pending_.reset();
        const std::optional<Ticket> now = currentTicket();
        showMicState();
        // A clip recorded on item 2 while item 3 is now on screen has a different itemIndex and is
        // dropped. showMicState has already run, so the button leaves its recording state even
        // then.
        if (!recordedFor || !now || !(*recordedFor == *now))
            return; // the user moved on: this transcript answers nothing on screen
        const bool silent = message.noSpeechProbability && *message.noSpeechProbability > kNoSpeechLimit;
        // Silence is submitted too, as an empty answer.
        const std::string answer = silent ? std::string() : normalizeAnswer(message.text);
        setStatus("Riconosciuto: \"" + answer + "\"", "info");
        items_.submitAnswer(now->type, answer, "voice");
        // Comes after submitAnswer so that the hint replaces any status it left. For a real
        // answer, the view instead takes over the line the exercise now shows.
        if (answer.empty())
            setStatus(kNothingHeard, "warning");
        else
            view_.status = items_.view().status;
    } else if (message.status == "error") {
        cancelTimer();
        recording_ = false;
        pending_.reset();
        state_ = "error";
        showMicState();
    }
}

// Ends in the same state as an "error" message from the worker, from which a tap can prepare
// again.
void MicrophonePresenter::workerFailed()
{
    cancelTimer();
    recording_ = false;
    pending_.reset();
    state_ = "error";
    showMicState();
}

// Blocks while it hands worker messages to mic until done() holds. The limit applies to each wait,
// not to the whole loop, so steady messages can keep it running longer. A null worker counts as a
// failure unless done() is already true.
void deliverUntil(MicrophonePresenter& mic, WorkerRecognizer* worker, const std::function<bool()>& done,
                  std::chrono::milliseconds limit)
{
    while (!done()) {
        const auto message = worker ? worker->worker().waitMessage(limit) : std::nullopt;
        if (!message) {
            mic.workerFailed();
            return;
        }
        mic.receive(*message);
    }
}

} // namespace nomeva
