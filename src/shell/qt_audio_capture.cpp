/*
 * Records from the default input device into a memory buffer and turns the bytes into float
 * samples when the recording stops. start() and probe() share open(), which drops an earlier
 * recording before it picks a format and begins; stop() needs a source left by a successful start
 * and throws without one. The audio source writes into the buffer, so it is stopped or destroyed
 * before the buffer closes.
 */
#include "shell/qt_audio_capture.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

#include <cstring>
#include <stdexcept>

namespace nomeva::shell {

namespace {

QAudioFormat speechFormat()
{
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

template <typename T>
T read(const char* at)
{
    // Copies the bytes because the position in the array may not be aligned for T.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

std::vector<float> samplesAsFloat(const QByteArray& bytes, const QAudioFormat& format)
{
    const int size = format.bytesPerSample();
    // A sample size of zero would also keep the loop below from advancing.
    if (size <= 0)
        return {};
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(bytes.size() / size));
    // A trailing partial sample is dropped: 5 bytes of Int16 give 2 samples.
    for (qsizetype at = 0; at + size <= bytes.size(); at += size) {
        const char* p = bytes.constData() + at;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            // Unsigned samples are centred on 128, so 0 becomes -1, 128 becomes 0 and 255 about
            // 0.992.
            out.push_back((static_cast<float>(read<unsigned char>(p)) - 128.0f) / 128.0f);
            break;
        case QAudioFormat::Int16:
            out.push_back(static_cast<float>(read<qint16>(p)) / 32768.0f);
            break;
        case QAudioFormat::Int32:
            out.push_back(static_cast<float>(read<qint32>(p)) / 2147483648.0f);
            break;
        case QAudioFormat::Float:
            out.push_back(read<float>(p));
            break;
        default:
            return {};
        }
    }
    return out;
}

std::unique_ptr<AudioCapture> captureFromArguments(const QStringList& args)
{
    const auto mic = args.indexOf("--mic");
    // Tested first, so "--mic none" wins even when a WAV file is also given. Any other value of
    // --mic falls through to the checks below.
    if (mic >= 0 && mic + 1 < args.size() && args[mic + 1] == "none")
        return std::make_unique<NoCapture>();
    const auto wav = args.indexOf("--mic-wav");
    if (wav >= 0 && wav + 1 < args.size())
        return std::make_unique<WavFileCapture>(args[wav + 1].toStdString());
    return std::make_unique<QtAudioCapture>();
}

QtAudioCapture::QtAudioCapture() = default;

QtAudioCapture::~QtAudioCapture()
{
    if (source_)
        source_->stop();
}

bool QtAudioCapture::available() const
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

bool QtAudioCapture::open()
{
    if (source_)
        source_->stop();
    source_.reset();
    buffer_.close();
    bytes_.clear();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return false;
    format_ = device.isFormatSupported(speechFormat()) ? speechFormat() : device.preferredFormat();
    source_ = std::make_unique<QAudioSource>(device, format_);
    buffer_.setBuffer(&bytes_);
    if (!buffer_.open(QIODevice::WriteOnly))
        return false;
    source_->start(&buffer_);
    // A start that fails shows up here, in the error or the state, since start() returns nothing.
    if (source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
        source_.reset();
        buffer_.close();
        return false;
    }
    return true;
}

bool QtAudioCapture::probe()
{
    // Opens the device for real and throws the audio away, so a recording in progress is lost.
    const bool opened = open();
    if (source_)
        source_->stop();
    source_.reset();
    buffer_.close();
    return opened;
}

bool QtAudioCapture::start()
{
    return open();
}

CapturedAudio QtAudioCapture::stop()
{
    if (!source_)
        throw std::runtime_error("nessuna registrazione in corso");
    source_->stop();
    // Read before the source is destroyed. An underrun does not count as a failure, so the audio
    // captured so far is kept.
    const bool failed = source_->error() != QAudio::NoError && source_->error() != QAudio::UnderrunError;
    source_.reset();
    buffer_.close();
    if (failed)
        throw std::runtime_error("registrazione non riuscita");
    return {format_.sampleRate(), format_.channelCount(), samplesAsFloat(bytes_, format_)};
}

} // namespace nomeva::shell
