/*
 * Passes user events to the runner of the current exercise family and brings the view up to date
 * afterwards. A session enters through `begin`, which creates the runner and shows the first item;
 * `next` moves on only from a closed item and finishes the session when none is left. The runner
 * works on the same item session as this class, so its changes are read back from there rather
 * than returned. Events that name another exercise type are counted but go no further.
 */
#include "engine/item_presenter.h"

#include "records/store_error.h"

namespace nomeva {

namespace {

using RunnerFactory = std::unique_ptr<ExerciseRunner> (*)(ItemSession&);

struct RunnerEntry {
    ExerciseType type;
    RunnerFactory make;
};

// The runner of each type's family, in the canonical type order.
constexpr RunnerEntry kRunners[] = {
    {ExerciseType::Naming, makeNamingRunner},       {ExerciseType::Comprehension, makeChoiceRunner},
    {ExerciseType::Reading, makeChoiceRunner},      {ExerciseType::Functional, makeChoiceRunner},
    {ExerciseType::Writing, makeWrittenRunner},     {ExerciseType::Sfa, makeWrittenRunner},
};

std::unique_ptr<ExerciseRunner> makeRunner(ExerciseType type, ItemSession& session)
{
    for (const auto& entry : kRunners)
        if (entry.type == type)
            return entry.make(session);
    // Only a type without a row gets here, and it is run as naming.
    return kRunners[0].make(session);
}

} // namespace

ItemPresenter::ItemPresenter(ExerciseRunState& state, DataService& data, const Clock& clock, Random* random)
    : session_(state, data, clock, random)
{
}

// The runner holds a reference to the session. Members are destroyed in reverse order of
// declaration, so the runner goes first.
ItemPresenter::~ItemPresenter() = default;

void ItemPresenter::startEvent()
{
    // Counts an event even if it is then ignored.
    ++eventsRun_;
    session_.startEvent();
}

ExerciseRunner* ItemPresenter::runnerFor(const std::string& type)
{
    // Also null before the first `begin`, when no runner exists yet.
    return session_.state().hasItem(type) ? runner_.get() : nullptr;
}

bool ItemPresenter::begin(ExerciseRunState planned)
{
    startEvent();
    const auto type = parseExerciseType(planned.exerciseType);
    if (!type)
        return false;
    try {
        // Must come before `takeOver` replaces the state: on failure the running session and its
        // runner are still in place. Only a store error is turned into a status; other exceptions
        // pass to the caller.
        storeEarlierPendingSession(session_.data(), session_.now());
    } catch (const StoreError& e) {
        session_.view().status = {std::string("Non è stato possibile avviare la sessione: ") + e.what(), "error"};
        return false;
    }
    session_.takeOver(std::move(planned), *type);
    ++sessionsBegun_;
    runner_ = makeRunner(*type, session_);
    if (*type == ExerciseType::Naming && namingChannels_)
        namingChannels_();
    // A plan without items is no failure: it counts as begun, is finished at once and gives true.
    if (!session_.state().hasItem(session_.state().exerciseType)) {
        finishSession();
        return true;
    }
    showItem();
    return true;
}

void ItemPresenter::showItem()
{
    session_.startItem();
    runner_->layOutItem();
    // The runner edits a local copy of the shared header, which reaches the view only when
    // complete.
    ItemHeader header = session_.header();
    runner_->renderHeader(header);
    session_.view().header = std::move(header);
    runner_->renderCaregiverPanel();
    runner_->giveStartCues();
    // Comes after the start cues, so the view shows the state as they left it.
    refreshCounters();
}

void ItemPresenter::refreshCounters()
{
    const ExerciseRunState& state = session_.state();
    ItemView& view = session_.view();
    view.itemIndex = state.itemIndex;
    const bool onItem = state.hasItem(state.exerciseType);
    const Json* id = onItem && session_.item().is_object() && session_.item().contains("id") ? &session_.item()["id"]
                                                                                              : nullptr;
    // Null when no item is on screen or the item has no id.
    view.itemId = id ? *id : Json(nullptr);
    view.attempts = state.attempts;
    view.cuesUsed = state.cuesUsed;
    view.itemClosed = state.itemClosed;
    view.attemptCounter = session_.traits().attemptCounter ? "Tentativo " + std::to_string(state.attempts) : "";
    session_.showOptions();
    // Set after `showOptions` so that a closed item has the last word. Nothing is reset here for
    // an open item.
    if (state.itemClosed) {
        view.nextVisible = true;
        view.skipEnabled = false;
        view.optionsEnabled = false;
    }
}

void ItemPresenter::showWriteFailure()
{
    // Overwrites whatever status the runner wrote, so callers run it last. Without a failure that
    // status stays.
    if (const auto& failure = session_.writeFailure())
        session_.view().status = {"Progressi non salvati: " + *failure, "error"};
}

void ItemPresenter::submitAnswer(const std::string& type, const std::string& text, const std::string& inputMode)
{
    startEvent();
    ExerciseRunner* runner = runnerFor(type);
    // The closed test comes before the runner sees the answer, so a second answer to a closed item
    // has no effect. An answer the runner turns down skips the refresh.
    if (!runner || session_.state().itemClosed || !runner->submitAnswer(text, inputMode))
        return;
    refreshCounters();
    showWriteFailure();
}

void ItemPresenter::tapOption(const std::string& type, const std::string& option)
{
    startEvent();
    ExerciseRunner* runner = runnerFor(type);
    if (!runner || session_.state().itemClosed || !runner->tapOption(option))
        return;
    refreshCounters();
    showWriteFailure();
}

void ItemPresenter::help(const std::string& type)
{
    startEvent();
    ExerciseRunner* runner = runnerFor(type);
    // A closed item is not stopped here, unlike in the answer events: the runner decides, and
    // false skips the hint and the refresh.
    if (!runner || !runner->help())
        return;
    session_.showCaregiverHint("after-cue");
    refreshCounters();
}

void ItemPresenter::skip(const std::string& type, const std::string& typed)
{
    startEvent();
    ExerciseRunner* runner = runnerFor(type);
    if (!runner || session_.state().itemClosed)
        return;
    runner->skip(typed);
    refreshCounters();
    showWriteFailure();
}

void ItemPresenter::next(const std::string& type)
{
    startEvent();
    if (!runnerFor(type) || !session_.state().itemClosed)
        return;
    // The index moves first, so that `hasItem` tests the new position and fails once the last item
    // is behind.
    session_.state().itemIndex += 1;
    if (!session_.state().hasItem(type)) {
        finishSession();
        return;
    }
    showItem();
}

void ItemPresenter::quickPhrase(const std::string& type, const std::string& phraseId)
{
    startEvent();
    ExerciseRunner* runner = runnerFor(type);
    if (!runner)
        return;
    const QuickPhrase* phrase = findQuickPhrase(phraseId);
    if (!phrase)
        return;
    // Noted before the branch, so a call for help is recorded like the other phrases.
    session_.noteQuickPhrase(*phrase);
    if (phrase->id == "help") {
        // The signal is kept at once, so that leaving before the next answer does not lose it.
        session_.keepPending();
        if (runner->help()) {
            session_.showCaregiverHint("after-cue");
            refreshCounters();
        }
        showWriteFailure();
        return;
    }
    runner->quickPhrase(*phrase);
    session_.answerQuickPhrase(*phrase);
    // Saved after both answers, so that what they changed is kept too.
    session_.keepPending();
    refreshCounters();
    showWriteFailure();
}

void ItemPresenter::playStimulus(const std::string& type)
{
    startEvent();
    if (ExerciseRunner* runner = runnerFor(type)) {
        runner->playStimulus();
        // A write failure can surface here as well, but the counters are not refreshed.
        showWriteFailure();
    }
}

void ItemPresenter::highlightReadingWord(int index)
{
    startEvent();
    if (ExerciseRunner* runner = runnerFor("reading"))
        runner->highlightWord(index);
}

void ItemPresenter::revealFeature()
{
    startEvent();
    ExerciseRunner* runner = runnerFor("sfa");
    if (runner && runner->revealFeature())
        refreshCounters();
}

void ItemPresenter::nextFeature()
{
    startEvent();
    ExerciseRunner* runner = runnerFor("sfa");
    if (runner && runner->nextFeature())
        refreshCounters();
}

void ItemPresenter::earlyStop()
{
    // Needs neither a type nor a closed item, so the session can end in the middle of one.
    startEvent();
    session_.view().adaptiveStopVisible = false;
    finishSession();
}

void ItemPresenter::finishSession()
{
    session_.finish();
}

void ItemPresenter::answerGeneralization(const std::string& value)
{
    startEvent();
    // Goes straight to the session without looking up a runner, so it needs no item on screen.
    session_.answerGeneralization(value);
}

} // namespace nomeva
