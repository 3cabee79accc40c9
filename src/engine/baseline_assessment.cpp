/*
 * Leads the user through the baseline items one at a time and turns each into a status. start()
 * and next() show an item through showItem(), which resets the attempt, aid and done state.
 * choose() and skip() close the item through record(), and only then does next() move on. The
 * observations gather in view_ and reach the profile in a single update after the last item. Calls
 * that do not fit the current state are ignored.
 */
#include "engine/baseline_assessment.h"

#include "common/time.h"
#include "content/text_case.h"
#include "records/store_error.h"

#include <cmath>

namespace nomeva {

std::string baselineStatus(bool correct, bool skipped, int attempts, bool cueUsed)
{
    if (skipped || !correct)
        return "supported";
    return cueUsed || attempts >= 2 ? "guided" : "stable";
}

BaselinePresenter::BaselinePresenter(CurrentProfile& profile, const Clock& clock, Random& random)
    : profile_(profile), clock_(clock), random_(random)
{
}

// Null when nothing is running or the index is out of range. The public actions on an item use it
// as their guard, so after a completed run they do nothing even though view_ still holds the last
// item.
const BaselineItem* BaselinePresenter::item() const
{
    const auto& items = getBaselineItems();
    if (!running_ || view_.index < 0 || view_.index >= static_cast<int>(items.size()))
        return nullptr;
    return &items[static_cast<std::size_t>(view_.index)];
}

void BaselinePresenter::start()
{
    running_ = true;
    saved_ = nullptr;
    view_ = BaselineView{};
    view_.screen = "baseline-assessment";
    view_.index = 0;
    showItem();
}

// Resets the view, and the observations with it, but keeps saved_ from an earlier completion.
void BaselinePresenter::leave()
{
    running_ = false;
    view_ = BaselineView{};
}

void BaselinePresenter::showItem()
{
    const BaselineItem* it = item();
    if (!it)
        return;
    // These three belong to one item and must be reset before it is shown; view_.observations is
    // left alone because it spans the whole run.
    attempts_ = 0;
    cueUsed_ = false;
    itemDone_ = false;
    view_.step = it->promptLabel;
    view_.attemptCounter = "Tentativo 0";
    view_.typeChip = it->title;
    view_.titleChip = it->title;
    view_.statusChip = "Elementi osservati";
    view_.stimulusChip = it->stimulus.chip;
    view_.question = {it->question, "info"};
    view_.cues = {"L'aiuto comparirà qui solo se serve.", "idle"};
    view_.status = {"Scegli l'opzione più adatta per orientare il percorso iniziale.", "info"};
    view_.nextVisible = false;
    view_.skipEnabled = true;
    view_.stimulusKind = it->stimulus.kind;
    view_.imagePath.clear();
    view_.emoji.clear();
    view_.text.clear();
    view_.imageDescription.clear();
    if (it->stimulus.kind == "image" && !it->stimulus.imagePath.empty()) {
        view_.imagePath = it->stimulus.imagePath;
        view_.imageDescription = it->title;
        view_.emoji = it->stimulus.emoji.empty() ? "❓" : it->stimulus.emoji;
    } else if (it->stimulus.kind == "text" || it->stimulus.kind == "scenario") {
        view_.text = it->stimulus.text;
    } else {
        view_.emoji = it->stimulus.emoji;
    }
    // The share of items already finished, rounded: 0, 25, 50 and 75 for the four. The divisor is
    // fixed, so it has to follow any change in the number of items.
    view_.progressPercent = static_cast<int>(std::floor(view_.index * 100.0 / 4 + 0.5));
    // Shuffles a copy, so the item's own list keeps its order. The order on screen therefore
    // differs from the source, and choose() and record() match options by id.
    std::vector<BaselineOption> options = it->options;
    shuffleInPlace(options, random_);
    view_.options.clear();
    const bool letters = it->type == "functional" || it->type == "naming";
    for (const auto& o : options) {
        BaselineOptionView v{o.id, o.label, o.imagePath, "", "", true};
        if (letters && o.imagePath.empty() && !o.label.empty()) {
            // The first letter, whole even when it is not ASCII.
            std::size_t end = 1;
            // Bytes of the form 10xxxxxx continue a character. For "È" (C3 88), 88 & C0 is 80, so
            // end becomes 2 and both bytes are kept.
            while (end < o.label.size() && (static_cast<unsigned char>(o.label[end]) & 0xC0) == 0x80)
                ++end;
            v.symbol = toUpperText(o.label.substr(0, end));
        }
        view_.options.push_back(std::move(v));
    }
}

// The source option knows whether it is right, and the shown one whether it can still be tapped. A
// tap on an option already disabled is ignored and costs no attempt. A right choice or a second
// wrong one closes the item; a first wrong one only disables that option.
void BaselinePresenter::choose(const std::string& optionId)
{
    const BaselineItem* it = item();
    if (!it || itemDone_)
        return;
    const BaselineOption* chosen = nullptr;
    for (const auto& o : it->options)
        if (o.id == optionId)
            chosen = &o;
    BaselineOptionView* shown = nullptr;
    for (auto& o : view_.options)
        if (o.id == optionId)
            shown = &o;
    if (!chosen || !shown || !shown->enabled)
        return;
    attempts_ += 1;
    view_.attemptCounter = "Tentativo " + std::to_string(attempts_);
    if (chosen->isCorrect || attempts_ >= 2) {
        record(chosen, chosen->isCorrect, false);
        return;
    }
    shown->mark = "wrong";
    shown->enabled = false;
    view_.status = {"Riprova con calma oppure usa un aiuto.", "warning"};
    view_.question = {"La scelta non è ancora quella più utile per questo item.", "error"};
}

void BaselinePresenter::aid()
{
    const BaselineItem* it = item();
    if (!it || itemDone_ || cueUsed_)
        return;
    cueUsed_ = true;
    view_.cues = {it->cue, "active"};
    view_.statusChip = "Aiuto usato";
    view_.status = {"Aiuto mostrato. Ora puoi scegliere con più calma.", "info"};
}

void BaselinePresenter::skip()
{
    if (!item() || itemDone_)
        return;
    attempts_ = std::max(attempts_, 1);
    record(nullptr, false, true);
}

// Callers must have checked item(), since it is used here without a test. A skip passes no chosen
// option. The right answer is marked whatever the result, and a wrong mark from the first attempt
// stays.
void BaselinePresenter::record(const BaselineOption* chosen, bool correct, bool skipped)
{
    const BaselineItem* it = item();
    const std::string status = baselineStatus(correct, skipped, attempts_, cueUsed_);
    view_.observations.push_back({{"type", it->type}, {"status", status}});
    // From here on choose(), aid() and skip() are ignored, and next() is allowed.
    itemDone_ = true;
    for (auto& o : view_.options) {
        o.enabled = false;
        for (const auto& source : it->options)
            if (source.id == o.id && source.isCorrect)
                o.mark = "correct";
        if (chosen && o.id == chosen->id && !correct)
            o.mark = "wrong";
    }
    const char* word = status == "stable" ? "stabile" : status == "guided" ? "con qualche aiuto" : "con accompagnamento alto";
    view_.status = {std::string("Osservazione registrata: ") + word + ".", correct ? "info" : "warning"};
    view_.question = correct ? MessageLine{"Risposta utile registrata per orientare il percorso iniziale.", "success"}
                             : MessageLine{"Segniamo questo item come area da accompagnare con maggiore prudenza.",
                                           "warning"};
    view_.nextVisible = true;
    view_.skipEnabled = false;
}

void BaselinePresenter::next()
{
    if (!item() || !itemDone_)
        return;
    const int count = static_cast<int>(getBaselineItems().size());
    if (view_.index + 1 < count) {
        view_.index += 1;
        showItem();
        return;
    }
    Json observed = Json::object();
    for (const auto& o : view_.observations)
        observed[o["type"].get<std::string>()] = o["status"];
    try {
        // Loads the stored profile as the current one before the update; a missing or non-object
        // profile starts as an empty object.
        Json stored = profile_.data().getUserProfile().value_or(Json::object());
        profile_.set(stored.is_object() ? std::move(stored) : Json::object());
        saved_ = profile_.update(
            {{"baselineAssessmentObserved", observed}, {"baselineAssessmentObservedAt", toIsoTime(clock_.nowMs())}});
    } catch (const StoreError& e) {
        // The four observations stay on screen; "Prossimo" tries again.
        view_.status = {std::string("Osservazione non salvata: ") + e.what() + ". Premi \"Prossimo\" per riprovare.",
                        "error"};
        return;
    }
    // Ends the run only after a successful save.
    running_ = false;
    view_.screen = "dashboard";
    view_.nextVisible = false;
}

} // namespace nomeva
