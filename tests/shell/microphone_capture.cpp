// The real Qt Multimedia recording path without a sound card: a PulseAudio daemon of our own whose
// default input is a pipe, fed with speech that nomeva-cli wrote.
#include "engine/microphone.h"
#include "shell/qt_audio_capture.h"
#include "speech/whisper/audio_input.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The daemon's pipe source, feed() and the fitting of the speech all use this rate. If one
// differed, the speech would reach the recorder at the wrong speed and pitch.
constexpr int kPipeRate = 22050;

// Set by main() before the tests run. A non-empty reason makes both tests skip instead of fail.
QString gSkipReason;
// Borrowed pointers to objects on main()'s stack, so startDaemon() needs both set before it is
// called.
QTemporaryDir* gDir = nullptr;
QProcess* gDaemon = nullptr;

// Returns an empty string once the daemon has accepted the pipe as its default input, otherwise
// the reason to skip.
QString startDaemon()
{
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    const QString pactl = QStandardPaths::findExecutable("pactl");
    if (pulseaudio.isEmpty() || pactl.isEmpty())
        return "pulseaudio or pactl is not installed (scripts/setup.sh installs them)";
    const QString dir = gDir->path();
    const QString socket = dir + "/native";
    const QString fifo = dir + "/mic.fifo";
    // The daemon and pactl inherit these variables, and the audio client inside this process reads
    // them too, so they must be set before audio is first used. They keep sockets, state and user
    // settings inside the temporary folder.
    qputenv("XDG_RUNTIME_DIR", dir.toUtf8());
    qputenv("PULSE_RUNTIME_PATH", dir.toUtf8());
    qputenv("PULSE_STATE_PATH", dir.toUtf8());
    qputenv("HOME", dir.toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    gDaemon->setProgram(pulseaudio);
    // With -n the daemon loads just the three modules named here, and the negative idle time keeps
    // it running while no client is connected.
    gDaemon->setArguments({"--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "-n", "--system=false",
                           "--use-pid-file=false", "--log-target=stderr",
                           "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                           "--load=module-null-sink sink_name=out",
                           QString("--load=module-pipe-source source_name=mic file=%1 format=s16le rate=%2 channels=1")
                               .arg(fifo)
                               .arg(kPipeRate)});
    gDaemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gDaemon->start();
    if (!gDaemon->waitForStarted(5000))
        return "the PulseAudio daemon did not start: " + gDaemon->errorString();
    // A started process may not have its socket yet. Setting the default source is therefore also
    // the readiness check, tried up to 100 times with 100 ms between tries.
    for (int i = 0; i < 100; ++i) {
        if (QProcess::execute(pactl, {"set-default-source", "mic"}) == 0)
            return {};
        if (gDaemon->state() == QProcess::NotRunning)
            return "the PulseAudio daemon stopped at once (no permission to run here?)";
        QThread::msleep(100);
    }
    return "the PulseAudio daemon did not answer on its socket";
}

// Writes 16-bit samples into the pipe at about real time: silence, the speech, silence.
void feed(const QString& fifo, const std::vector<float>& speech, std::atomic<bool>& stop)
{
    // Opening a FIFO for writing waits until something has it open for reading, here the daemon's
    // pipe source.
    const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY);
    if (fd < 0)
        return;
    std::vector<qint16> all(static_cast<std::size_t>(kPipeRate / 2), 0);
    // Clamping comes before scaling so that 1.5 becomes 32767, as 1.0 does, instead of overflowing
    // 16 bits.
    for (float v : speech)
        all.push_back(static_cast<qint16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
    // Four seconds of zeros, 88200 samples, keep the pipe supplied after the speech.
    all.resize(all.size() + static_cast<std::size_t>(kPipeRate * 4), 0);
    // Integer division gives 1102 samples, or 2204 bytes, for each write.
    const std::size_t step = kPipeRate / 20; // 50 ms
    for (std::size_t at = 0; at < all.size() && !stop; at += step) {
        const std::size_t count = std::min(step, all.size() - at);
        if (::write(fd, all.data() + at, count * sizeof(qint16)) < 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
}

} // namespace

class MicrophoneCapture : public QObject {
    Q_OBJECT
private slots:
    void recordsSpeechFromTheDefaultInputAt16kHz()
    {
        if (!gSkipReason.isEmpty())
            QSKIP(qPrintable(gSkipReason));
        const QString wav = gDir->path() + "/speech.wav";
        QCOMPARE(QProcess::execute(NOMEVA_CLI, {"speak", "il cane abbaia nel giardino", "--wav", wav}), 0);
        const nomeva::whisper::WavAudio spoken = nomeva::whisper::readWav(wav.toStdString());
        QCOMPARE(spoken.channels, 1);
        std::vector<float> speech = spoken.samples;
        if (spoken.sampleRate != kPipeRate) {
            // The pipe runs at one fixed rate; bring the voice to it.
            const std::vector<float> at16k = nomeva::whisper::resampleTo16k(speech, spoken.sampleRate);
            speech.clear();
            // Takes the nearest earlier 16 kHz sample for each pipe sample: outputs 0, 1, 2 and 3
            // read inputs 0, 0, 1 and 2. The loop ends when the input index would pass the end.
            for (std::size_t i = 0; i * 16000 / kPipeRate < at16k.size(); ++i)
                speech.push_back(at16k[i * 16000 / kPipeRate]);
        }

        nomeva::shell::QtAudioCapture capture;
        QVERIFY2(capture.available(), "no default input seen through the daemon");
        QVERIFY(capture.probe());

        std::atomic<bool> stop = false;
        // The thread reads speech and stop by reference, so both must outlive it.
        std::thread feeder(feed, gDir->path() + "/mic.fifo", std::cref(speech), std::ref(stop));
        QVERIFY(capture.start());
        // qWait keeps the event loop turning while the recording runs; a plain sleep would hold it
        // up.
        QTest::qWait(nomeva::kRecordingMs);
        nomeva::CapturedAudio recorded;
        try {
            recorded = capture.stop();
        } catch (const std::exception& e) {
            // The feeder must be joined before QFAIL returns, since destroying a joinable thread
            // ends the program.
            stop = true;
            feeder.join();
            QFAIL(e.what());
        }
        stop = true;
        feeder.join();

        QVERIFY(recorded.sampleRate > 0);
        const std::vector<float> samples = nomeva::toSpeechSamples(recorded);
        // Three seconds at 16 kHz, give or take the device's buffering.
        QVERIFY2(samples.size() > 16000 * 2 && samples.size() < 16000 * 4, qPrintable(QString::number(samples.size())));
        QVERIFY2(nomeva::speechHeard(samples), "the recording holds no speech");
    }

    // An empty speech vector makes feed() write 11025 + 88200 zeros, about 4.5 seconds. The same
    // path as above must then report no speech, which a detector that accepts everything would
    // fail.
    void silenceFromTheSameInputIsNotSpeech()
    {
        if (!gSkipReason.isEmpty())
            QSKIP(qPrintable(gSkipReason));
        nomeva::shell::QtAudioCapture capture;
        std::atomic<bool> stop = false;
        std::thread feeder(feed, gDir->path() + "/mic.fifo", std::vector<float>{}, std::ref(stop));
        QVERIFY(capture.start());
        QTest::qWait(1000);
        const nomeva::CapturedAudio recorded = capture.stop();
        stop = true;
        feeder.join();
        QVERIFY(!nomeva::speechHeard(nomeva::toSpeechSamples(recorded)));
    }
};

int main(int argc, char** argv)
{
    // Declared before the daemon and so destroyed after it: the folder holding the socket and the
    // pipe outlasts the process object.
    QTemporaryDir dir;
    gDir = &dir;
    QProcess daemon;
    gDaemon = &daemon;
    // The FIFO is made before the daemon starts, because the pipe source is given its path.
    if (::mkfifo((dir.path() + "/mic.fifo").toLocal8Bit().constData(), 0600) != 0)
        gSkipReason = "cannot make a pipe in the temporary folder";
    else
        gSkipReason = startDaemon();
    int status = 0;
    {
        // Created after startDaemon() so that Qt sees the changed environment. The block destroys
        // it before the daemon is asked to stop.
        QApplication app(argc, argv);
        MicrophoneCapture test;
        status = QTest::qExec(&test, argc, argv);
    }
    if (daemon.state() != QProcess::NotRunning) {
        daemon.terminate();
        if (!daemon.waitForFinished(5000))
            daemon.kill();
    }
    return status;
}

#include "microphone_capture.moc"
