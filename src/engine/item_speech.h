#pragma once

#include "engine/item_presenter.h"
#include "speech/speech.h"

#include <functional>

namespace nomeva {

// Carries out the speech of the presenter's last event: stop first when asked, then schedule the
// read-along steps (each highlights through the presenter and calls `highlighted`), then speak.
// The steps live in the speech's read-along list, so stopSpeech cancels them.
void playItemSpeech(ItemPresenter& presenter, Speech& speech, const std::function<void()>& highlighted);

} // namespace nomeva
