#include "engine/item_speech.h"

namespace nomeva {

void playItemSpeech(ItemPresenter& presenter, Speech& speech, const std::function<void()>& highlighted)
{
    const ItemView& view = presenter.view();
    if (view.stopSpeech || !view.readAlong.empty())
        speech.stopSpeech();
    // Copies: a step may run (and the view change) before this loop ends.
    const auto steps = view.readAlong;
    const auto texts = view.spoken;
    for (const auto& step : steps)
        speech.addReadAlongStep(step.delayMs, [&presenter, highlighted, index = step.wordIndex] {
            presenter.highlightReadingWord(index);
            if (highlighted)
                highlighted();
        });
    for (const auto& text : texts)
        speech.speak(text);
}

} // namespace nomeva
