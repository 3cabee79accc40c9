#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nomeva {

// A failure of the platform synthesiser; the text is its own description.
class SynthesizerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Voice {
    std::string id;       // what the backend needs to select it again
    std::string name;     // display name
    std::string language; // BCP 47 tag as the synthesiser reports it, e.g. "it-IT"

    bool operator==(const Voice&) const = default;
};

// Speaking rates in the synthesiser's own units.
struct RateRange {
    double minimum = 0;
    double normal = 0;
    double maximum = 0;
};

// The operating system's speech synthesiser. Every operation throws SynthesizerError on
// failure. An instance is used by one thread at a time. Kept this small so that another
// platform's backend stays a single file.
class Synthesizer {
public:
    virtual ~Synthesizer() = default;
    virtual std::vector<Voice> voices() = 0;
    virtual void selectVoice(const Voice& voice) = 0;
    virtual RateRange rateRange() = 0;
    // Refused (throws) when the rate lies outside the synthesiser's minimum and maximum.
    virtual void setRate(double rate) = 0;
    // With interrupt, whatever is being said or still waiting is dropped first.
    virtual void speak(const std::string& text, bool interrupt) = 0;
    virtual void stop() = 0;
};

// Creates a synthesiser; throws SynthesizerError (or returns null) when it cannot.
using SynthesizerFactory = std::function<std::unique_ptr<Synthesizer>()>;

// The platform's synthesiser, played aloud: espeak-ng on Linux. Windows will have SAPI; until
// then creating one there fails with a message that says so.
SynthesizerFactory platformSynthesizerFactory();

// The first voice whose lower-cased tag has at least two characters and begins with "it".
std::optional<std::size_t> chooseItalianVoice(const std::vector<Voice>& voices);

// 85 % of the way from the slowest rate to the normal one.
double slowedRate(const RateRange& range);

struct SynthesizerSetup {
    std::optional<Voice> voice; // selected Italian voice; none keeps the default
    std::optional<double> rate; // the rate the synthesiser accepted
};

// Selects the Italian voice and the slowed rate. Every failure leaves the synthesiser's
// default in place and is otherwise ignored.
SynthesizerSetup prepareForItalian(Synthesizer& synthesizer);

// "name (tag)".
std::string describeVoice(const Voice& voice);

// Lists the voices of a separate, short-lived synthesiser, one "name (tag)" per voice in the
// synthesiser's order. Throws SynthesizerError with the synthesiser's description on failure.
std::vector<std::string> listVoices(const SynthesizerFactory& factory);

} // namespace nomeva
