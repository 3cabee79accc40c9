#pragma once

#include "engine/microphone.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <memory>

class QAudioSource;

namespace nomeva::shell {

// The default input device through Qt Multimedia: 16 kHz mono float where the device takes it,
// otherwise its preferred format, converted to float on the way out.
class QtAudioCapture final : public AudioCapture {
public:
    QtAudioCapture();
    ~QtAudioCapture() override;

    bool available() const override;
    bool probe() override;
    bool start() override;
    CapturedAudio stop() override;

    // The format of the last opened recording.
    const QAudioFormat& format() const { return format_; }

private:
    bool open();

    std::unique_ptr<QAudioSource> source_;
    QByteArray bytes_;
    QBuffer buffer_;
    QAudioFormat format_;
};

// The microphone the command line asks for: "--mic none", "--mic-wav FILE", else the device.
std::unique_ptr<AudioCapture> captureFromArguments(const QStringList& args);

// Samples of the given format as floats in [-1, 1], interleaved; unknown formats give none.
std::vector<float> samplesAsFloat(const QByteArray& bytes, const QAudioFormat& format);

} // namespace nomeva::shell
