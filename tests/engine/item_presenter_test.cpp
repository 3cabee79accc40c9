/*
 * Plays exercise sessions against an ItemPresenter and checks three places after each step: the
 * view, the run state and the store. begin takes a planned run and lays out its first item; help,
 * answers, taps and skips act on that item until it closes, and next moves on or, after the last
 * item, saves the session and shows the summary. Each closed item adds a response to the session,
 * which is also kept as a pending copy until the session is stored. Later tests make writes fail
 * to check that these copies stay consistent, and the last ones cover the guided choice board and
 * the level texts.
 */
#include "presenter_fixture.h"

#include "content/assisted_reading.h"
#include "content/scenarios.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

namespace nomeva {

namespace {

using namespace testing_presenter;

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Naming has four cues, and from the fifth call on help gives the word itself. Six calls are made
// so that the last one shows the word being repeated instead of the sequence running out or
// starting again.
TEST_F(PresenterTest, NamingHelpWalksTheCuesThenNamesTheWordAndStillWorksAfterClosing)
{
    presenter.begin(planned("naming", wordsNamed({"cane", "pane"})));
    EXPECT_EQ(view().screen, "exercise-naming");
    EXPECT_EQ(view().cueArea, (MessageLine{"Gli aiuti appariranno qui quando servono.", "idle"}));
    EXPECT_EQ(view().attemptCounter, "Tentativo 0");

    std::vector<std::string> shown;
    for (int i = 0; i < 6; ++i) {
        presenter.help("naming");
        shown.push_back(view().cueArea.text);
        EXPECT_EQ(view().cueArea.state, "active");
    }
    EXPECT_THAT(shown, ElementsAre("Aiuto contestuale: È un animale domestico.",
                                   "Aiuto semantico: Descrizione breve: Animale domestico che abbaia.",
                                   "Aiuto fonologico: Inizia con la lettera C.",
                                   "Aiuto fonemico-sillabico: Prima parte utile: CA. Ha circa 2 sillabe.",
                                   "È la parola: CANE", "È la parola: CANE"));
    // Six help calls leave one phrase here: spoken holds what the latest action said, not a log of
    // the session.
    EXPECT_THAT(view().spoken, ElementsAre("È la parola cane"));
    // Naming the word is not counted as a further cue: six calls, but the count stops at 4. The
    // response stored below carries the same 4.
    EXPECT_EQ(view().cuesUsed, 4);

    // The article and the exclamation mark do not spoil the match. The response keeps the
    // normalised text "il cane", not what was typed, and the four cues turn the result into "with
    // support".
    presenter.submitAnswer("naming", "Il cane!", "manual");
    EXPECT_EQ(view().feedback, (MessageLine{"✅ Corretto con supporto. Il recupero della parola è arrivato.", "success"}));
    EXPECT_THAT(view().spoken, ElementsAre("Corretto. La parola è: cane"));
    EXPECT_EQ(view().status, (MessageLine{"La parola \"cane\" e arrivata con supporto utile.", "info"}));
    EXPECT_TRUE(view().nextVisible);
    EXPECT_EQ(view().nextLabel, "Prossima ▶");
    EXPECT_FALSE(view().skipEnabled);
    EXPECT_EQ(view().response["answer"], "il cane");
    EXPECT_EQ(view().response["lexicalOutcome"], "correct");
    EXPECT_EQ(view().response["cuesUsed"], 4);
    EXPECT_EQ(pending()["responses"].size(), 1u);

    // Closed: answers are ignored, help still names the word, the stored count stays.
    presenter.submitAnswer("naming", "cane", "manual");
    EXPECT_TRUE(view().response.is_null());
    presenter.help("naming");
    EXPECT_EQ(view().cueArea.text, "È la parola: CANE");
    EXPECT_EQ(state.session["responses"][0]["cuesUsed"], 4);
}

// Follows one item through a blank answer, two wrong ones and a near miss, in a run whose first
// cue is given before the user asks for it.
TEST_F(PresenterTest, NamingOutcomesAttemptsAndTheInitialCueOfTheProtectedBand)
{
    presenter.begin(planned("naming", wordsNamed({"cane", "gatto", "pane"}), "elevato", 1));
    EXPECT_EQ(view().cueArea,
              (MessageLine{"Aiuto iniziale semantico: Descrizione breve: Animale domestico che abbaia.", "active"}));
    EXPECT_EQ(view().status.text,
              "Partenza protetta: trovi già un primo aiuto semantico per ridurre il carico iniziale.");
    // The cue shown at the start already counts, although it is not spoken. It is the semantic
    // one, which help gives second; the first help call still starts from the contextual cue.
    EXPECT_EQ(view().cuesUsed, 1);
    EXPECT_TRUE(view().spoken.empty());
    presenter.help("naming");
    EXPECT_EQ(view().cueArea.text, "Aiuto contestuale: È un animale domestico.");

    presenter.submitAnswer("naming", "   ", "manual"); // empty: not an attempt
    EXPECT_EQ(view().status, (MessageLine{"Inserisci o pronuncia una risposta per continuare.", "warning"}));
    EXPECT_EQ(view().attempts, 0);
    presenter.submitAnswer("naming", "libro", "manual");
    EXPECT_EQ(view().feedback, (MessageLine{"Risposta non ancora centrata. Riprova con calma.", "error"}));
    EXPECT_THAT(view().spoken, ElementsAre("Riprova"));
    // The second wrong answer gets a different message from the first, pointing to a cue or a
    // skip. The counter reads 2 because the blank answer before them was not counted.
    presenter.submitAnswer("naming", "tavolo", "voice");
    EXPECT_EQ(view().feedback.text, "Il recupero non è ancora stabile. Usa un aiuto o salta l'elemento.");
    EXPECT_EQ(view().attemptCounter, "Tentativo 2");
    EXPECT_FALSE(view().itemClosed);
    EXPECT_TRUE(state.session["responses"].empty()) << "wrong answers leave the item open and record nothing";

    // "gane" is one letter away from "cane", so it closes the item. A near match is stored with
    // isCorrect true and is told apart by nearMatch and the outcome "near". Attempts are 3: libro,
    // tavolo, gane.
    presenter.submitAnswer("naming", "gane", "voice");
    EXPECT_EQ(view().feedback,
              (MessageLine{"Quasi corretto: la risposta è utile, ma la forma obiettivo era CANE.", "near"}));
    EXPECT_THAT(view().spoken, ElementsAre("Molto vicino. La parola obiettivo è cane"));
    EXPECT_EQ(view().response["nearMatch"], true);
    EXPECT_EQ(view().response["isCorrect"], true);
    EXPECT_EQ(view().response["lexicalOutcome"], "near");
    EXPECT_EQ(view().response["inputMode"], "voice");
    EXPECT_EQ(view().response["attempts"], 3);
    // Band "elevato" with attempts >= 2 suggests a pause.
    EXPECT_EQ(view().nextLabel, "Fai una piccola pausa, poi continua ▶");
    EXPECT_EQ(state.session["pauseSuggestions"], 1);

    presenter.next("naming");
    EXPECT_EQ(view().itemIndex, 1);
    presenter.submitAnswer("naming", "gatto", "manual");
    // The initial cue counts as a cue, so the answer is "with support".
    EXPECT_EQ(view().feedback.text, "✅ Corretto con supporto. Il recupero della parola è arrivato.");
    EXPECT_THAT(view().spoken, ElementsAre("Corretto. La parola è: gatto"));
}

// With the caregiver support level a pause can be suggested even when the answers go well: the
// second item is right at the first attempt without cues and still gets one. The suggestion
// changes the label of the next button, adds text to the status and raises the session's counter.
TEST_F(PresenterTest, DirectRetrievalAndPauseSuggestionsForACaregiverGuidedSession)
{
    data.saveUserProfile(Json{{"supportLevel", "caregiver"}, {"userPath", "word-retrieval"}});
    presenter.begin(planned("naming", wordsNamed({"cane", "gatto", "pane"})));
    presenter.submitAnswer("naming", "cane", "manual");
    EXPECT_EQ(view().feedback.text, "✅ Corretto. Recupero diretto della parola.");
    EXPECT_THAT(view().spoken, ElementsAre("Corretto. cane"));
    // Item 1, first attempt, no cue: no pause.
    EXPECT_EQ(view().nextLabel, "Prossima ▶");
    EXPECT_EQ(view().status.text, "La parola \"cane\" è stata recuperata in modo diretto.");
    presenter.next("naming");
    presenter.submitAnswer("naming", "gatto", "manual");
    EXPECT_EQ(view().nextLabel, "Fai una piccola pausa, poi continua ▶");
    // The trailing space in the expected text matters: it shows that the pause advice is appended
    // to the usual message and does not replace it.
    EXPECT_THAT(view().status.text, HasSubstr("La parola \"gatto\" è stata recuperata in modo diretto. "));
    EXPECT_EQ(state.session["pauseSuggestions"], 1);
    presenter.next("naming");
    // The wrong answer brings the last item to two attempts, and the label must still be the plain
    // one.
    presenter.submitAnswer("naming", "libro", "manual");
    presenter.submitAnswer("naming", "pane", "manual");
    EXPECT_EQ(view().nextLabel, "Prossima ▶") << "the last item never pauses";
}

// The perseveration tag comes from comparing a wrong answer with earlier ones. The three items
// give the placeholder of a skip, then "saltato", then "saltato" again, so that only the last pair
// is a real repetition.
TEST_F(PresenterTest, ASkipIsRecordedButNeverComparedForPerseveration)
{
    presenter.begin(planned("writing", wordsNamed({"cane", "gatto", "pane", "sole"})));
    presenter.skip("writing");
    EXPECT_EQ(view().response["answer"], "[saltato]");
    EXPECT_EQ(view().response["inputMode"], "manual");
    EXPECT_EQ(view().response["attempts"], 0) << "writing leaves the count of a skip unchanged";
    EXPECT_EQ(view().feedback, (MessageLine{"La parola era \"cane\".", "warning"}));
    EXPECT_FALSE(view().answerEnabled);
    EXPECT_EQ(view().nextLabel, "Continua ▶");

    // "saltato" normalises like the placeholder; it must not be taken for a repeated answer.
    presenter.next("writing");
    // Three wrong answers close a writing item and reveal the word, so the response checked below
    // exists only after the third pass of the loop.
    for (int i = 0; i < 3; ++i)
        presenter.submitAnswer("writing", "saltato");
    EXPECT_EQ(view().feedback, (MessageLine{"La parola corretta era \"gatto\".", "error"}));
    EXPECT_THAT(view().response["diaryTags"].get<std::vector<std::string>>(), Not(::testing::Contains("possibile perseverazione")));

    // A real repeated wrong answer still is.
    presenter.next("writing");
    // The stored answer is trimmed but keeps its capital letter, unlike the naming answer, which
    // is stored in normalised form. The comparison with the previous item's "saltato" ignores
    // case, so the tag is set.
    for (int i = 0; i < 3; ++i)
        presenter.submitAnswer("writing", "  Saltato ");
    EXPECT_EQ(view().response["answer"], "Saltato");
    EXPECT_THAT(view().response["diaryTags"].get<std::vector<std::string>>(), ::testing::Contains("possibile perseverazione"));
}

// A third wrong answer would normally close the item, but "fin" begins "finestra" and earns
// another try. The fourth answer, "porta", is plainly wrong and closes it with attempts at 4.
TEST_F(PresenterTest, WritingStaysOpenOnPartialAndClosesOnTheNextWrongAnswer)
{
    presenter.begin(planned("writing", wordsNamed({"finestra", "cane"})));
    EXPECT_EQ(view().cueArea.text, "Gli aiuti appariranno qui se servono.");
    EXPECT_EQ(view().cuesUsed, 0);
    presenter.help("writing");
    EXPECT_EQ(view().cueArea.state, "active");
    EXPECT_THAT(view().cueArea.text, ::testing::StartsWith("Aiuto: "));
    presenter.submitAnswer("writing", "tavolo");
    EXPECT_EQ(view().feedback, (MessageLine{"Non è la parola giusta. Guarda lo stimolo e riprova.", "error"}));
    presenter.submitAnswer("writing", "sedia");
    presenter.submitAnswer("writing", "fin");
    EXPECT_EQ(view().feedback, (MessageLine{"Buon inizio. Prova a completare la parola.", "warning"}));
    EXPECT_FALSE(view().itemClosed);
    presenter.submitAnswer("writing", "porta");
    EXPECT_TRUE(view().itemClosed);
    EXPECT_EQ(view().response["isCorrect"], false);
    EXPECT_EQ(view().response["attempts"], 4);

    presenter.next("writing");
    // Writing reaches the solution at the fifth help call, and that step is also spoken.
    for (int i = 0; i < 5; ++i)
        presenter.help("writing");
    EXPECT_EQ(view().cueArea.text, "Aiuto: La parola è: CANE.");
    EXPECT_THAT(view().spoken, ElementsAre("La parola è: CANE."));
    // "cnae" is "cane" with two letters swapped: a near match closes the item at once and the
    // feedback shows the right spelling.
    presenter.submitAnswer("writing", "cnae");
    EXPECT_EQ(view().feedback, (MessageLine{"Forma corretta: \"cane\".", "near"}));
    EXPECT_EQ(view().response["nearMatch"], true);
}

// The counterpart of the writing rule: here a partial answer earns no extra try. "ban" begins
// "banana", yet as the third attempt it closes the item as wrong.
TEST_F(PresenterTest, SfaClosesOnAPartialThirdAnswer)
{
    presenter.begin(planned("sfa", wordsNamed({"banana", "cane"})));
    EXPECT_EQ(view().attemptCounter, "");
    presenter.help("sfa"); // no help button in this type
    EXPECT_EQ(view().cuesUsed, 0);
    walkFeatures();
    presenter.submitAnswer("sfa", "mela");
    EXPECT_EQ(view().feedback, (MessageLine{"Non ancora. Riprova guardando le caratteristiche.", "error"}));
    presenter.submitAnswer("sfa", "pera");
    presenter.submitAnswer("sfa", "ban");
    EXPECT_TRUE(view().itemClosed);
    EXPECT_EQ(view().feedback, (MessageLine{"La parola era: banana", "error"}));
    EXPECT_EQ(view().response["inputMode"], "sfa");
    EXPECT_EQ(view().response["isCorrect"], false);
    presenter.next("sfa");
    walkFeatures();
    // The article is accepted here too, while the feedback and the speech use the bare target
    // word.
    presenter.submitAnswer("sfa", "Il cane");
    EXPECT_EQ(view().feedback, (MessageLine{"Corretto: cane", "success"}));
    EXPECT_THAT(view().spoken, ElementsAre("cane"));
}

// A wrong tap is explained by how the chosen option relates to the target, and the item stays open
// until the right option is tapped or the item is skipped. The wrong choices are collected for the
// response.
TEST_F(PresenterTest, ComprehensionWrongTapsAreClassifiedAndTheSolutionRepeats)
{
    presenter.begin(planned("comprehension", wordsNamed({"cane", "pane"})));
    // Close competitors, as a high level would lay out.
    state.options = wordsNamed({"gatto", "cane", "cattedrale", "pane"});
    state.prompt["mode"] = "word";
    presenter.tapOption("comprehension", "4"); // gatto: same field, close form, same level
    // "gatto" is close to "cane" in both meaning and form; the message about meaning takes
    // precedence. "cattedrale" below is close in form only and gets the other message.
    EXPECT_EQ(view().feedback,
              (MessageLine{"Non è la scelta giusta: sei finito su uno stimolo della stessa area semantica.", "error"}));
    EXPECT_EQ(view().status.text,
              "Il distrattore scelto era vicino per significato. Ascolta di nuovo o usa un aiuto più specifico.");
    EXPECT_EQ(markOf(view().options, "4"), "wrong");
    presenter.tapOption("comprehension", "4"); // disabled once marked
    EXPECT_EQ(view().attempts, 1);
    // An option can be tapped by its word as well as by its id given as text, as in the calls with
    // "4" and "1".
    presenter.tapOption("comprehension", "cattedrale");
    EXPECT_EQ(view().feedback.text, "Riprova con calma: il distrattore era formalmente vicino al target.");
    EXPECT_EQ(view().status.text, "Continua a esplorare le opzioni oppure ascolta di nuovo la parola.");

    for (int i = 0; i < 5; ++i)
        presenter.help("comprehension");
    EXPECT_EQ(view().cueArea, (MessageLine{"Soluzione: La risposta corretta è CANE.", "active"}));
    // All five help calls count, the one giving the solution included; in naming the call that
    // gives the word leaves the count unchanged.
    EXPECT_EQ(view().cuesUsed, 5);

    presenter.tapOption("comprehension", "1");
    EXPECT_EQ(view().feedback, (MessageLine{"✅ Corretto!", "success"}));
    EXPECT_THAT(view().spoken, ElementsAre("Corretto"));
    EXPECT_EQ(view().status.text, "Hai associato correttamente la parola \"cane\".");
    const Json& r = view().response;
    EXPECT_EQ(r["answer"], "cane");
    EXPECT_EQ(r["inputMode"], "choice");
    EXPECT_EQ(r["promptMode"], "word");
    // Mistakes hold the words in the order tapped, and errorPatterns follow the same order, so
    // entry 0 is gatto with id 4. The second tap on gatto left no trace: two mistakes and one
    // right tap make 3 attempts.
    EXPECT_EQ(r["mistakes"], Json({"gatto", "cattedrale"}));
    ASSERT_EQ(r["errorPatterns"].size(), 2u);
    EXPECT_EQ(r["errorPatterns"][0]["optionId"], 4);
    EXPECT_EQ(r["attempts"], 3);
    EXPECT_FALSE(view().optionsEnabled);
    presenter.help("comprehension"); // closed: ignored
    EXPECT_EQ(view().cuesUsed, 5);

    presenter.next("comprehension");
    // Nothing was tapped on this item, yet the skip is stored with one attempt, whereas a skipped
    // writing item keeps 0. The right option is marked so that the user sees it.
    presenter.skip("comprehension");
    EXPECT_EQ(view().feedback, (MessageLine{"Passiamo oltre. La risposta corretta era PANE.", "info"}));
    EXPECT_EQ(markOf(view().options, std::to_string(wordNamed("pane")["id"].get<int>())), "correct");
    EXPECT_EQ(view().response["attempts"], 1);
    EXPECT_EQ(view().response["answer"], "[saltato]");
}

// "cattedrale" is a word of the content but not on this board, so tapping it costs no attempt.
// "Cane" with a capital still finds its option, since the lookup by word ignores case.
TEST_F(PresenterTest, OnlyTheOptionsLaidOutCanBeTapped)
{
    presenter.begin(planned("comprehension", wordsNamed({"cane"})));
    state.options = Json::array({wordNamed("cane"), wordNamed("gatto")});
    presenter.tapOption("comprehension", "cattedrale");
    EXPECT_EQ(view().attempts, 0);
    presenter.tapOption("comprehension", "gatto");
    EXPECT_EQ(view().attempts, 1);
    presenter.tapOption("comprehension", "Cane");
    EXPECT_TRUE(view().itemClosed);
}

// Functional scenarios and assisted reading bring their own options and messages instead of those
// of single words. The scenario is planned twice so that the second copy can be used for the help
// and skip paths.
TEST_F(PresenterTest, FunctionalAndAssistedReadingUseTheirOwnOptions)
{
    const Json scenario = *findFunctionalScenario("daily-water-request");
    presenter.begin(planned("functional", Json::array({scenario, scenario})));
    presenter.tapOption("functional", "Cerco un libro.");
    // The expected feedback and status come from the function that describes a choice, so this
    // part checks that the presenter passes them on, not their wording.
    const auto wrong = describeFunctionalChoice(scenario, scenario["options"][1]);
    EXPECT_EQ(view().feedback, (MessageLine{wrong.feedback, "error"}));
    EXPECT_EQ(view().status, (MessageLine{wrong.status, "warning"}));
    presenter.tapOption("functional", "water");
    EXPECT_EQ(view().feedback, (MessageLine{"Richiesta breve e diretta per un bisogno quotidiano.", "success"}));
    EXPECT_EQ(view().response["errorPatterns"][0]["primary"], "wrong-context");
    EXPECT_EQ(view().response["promptMode"], "scenario");
    EXPECT_EQ(view().nextLabel, "Prossimo ▶");
    presenter.next("functional");
    // Help is asked for until the solution appears, so the test does not fix how many cues a
    // scenario has. The limit of 8 ends the loop if the solution does not come.
    for (int i = 0; i < 8 && view().cueArea.text.rfind("Soluzione", 0) != 0; ++i)
        presenter.help("functional");
    EXPECT_EQ(view().cueArea.text, "Soluzione: La risposta più utile era: Vorrei dell'acqua..");
    presenter.skip("functional");
    EXPECT_EQ(view().feedback.text, "Passiamo oltre. La risposta più utile era: Vorrei dell'acqua..");
    EXPECT_EQ(markOf(view().options, "water"), "correct");

    // A second presenter works on the same state, store and clock; from here on the checks read
    // reading.view(), not view().
    ItemPresenter reading{state, data, clock};
    const Json item = prepareAssistedReadingItem(*findAssistedReadingItem("assist-reading-water"));
    auto run = planned("reading", Json::array({item}));
    // This flag is set on the run before it is handed over. The response then carries promptMode
    // "assisted", and the feedback for a right answer starts with its own text.
    run.assistedReadingActive = true;
    reading.begin(std::move(run));
    reading.tapOption("reading", "open-window");
    EXPECT_EQ(reading.view().feedback.text,
              "Rileggi con calma la frase, guarda il supporto visivo e poi scegli di nuovo.");
    reading.tapOption("reading", "Bere acqua");
    EXPECT_THAT(reading.view().feedback.text, ::testing::StartsWith("✅ Corretto. "));
    EXPECT_EQ(reading.view().response["promptMode"], "assisted");
    // The whole object is compared, so this also checks that an assisted reading mistake carries
    // just these three fields; the comprehension entries have an optionId instead.
    EXPECT_EQ(reading.view().response["errorPatterns"][0],
              (Json{{"primary", "comprensione non ancora centrata"}, {"optionText", "Aprire la finestra"},
                    {"semanticField", "cibo"}}));
}

// The offer looks at the last three responses. Correct, correct, skip gives two right and no
// offer; skip, skip, correct gives one right and the offer appears, even though the latest answer
// was right.
TEST_F(PresenterTest, EarlyStopIsOfferedAfterThreeWeakItemsAndClosesTheSession)
{
    presenter.begin(planned("naming", wordsNamed({"cane", "gatto", "pane", "sole", "casa"})));
    presenter.submitAnswer("naming", "cane");
    presenter.next("naming");
    presenter.submitAnswer("naming", "gatto");
    presenter.next("naming");
    presenter.skip("naming");
    EXPECT_FALSE(view().adaptiveStopVisible) << "two of the last three are correct";

    // A separate state gives the second presenter its own run, while the store and the clock stay
    // shared.
    ExerciseRunState other;
    ItemPresenter weak{other, data, clock};
    weak.begin(planned("naming", wordsNamed({"cane", "gatto", "pane", "sole", "casa"})));
    weak.skip("naming");
    weak.next("naming");
    weak.skip("naming");
    weak.next("naming");
    weak.submitAnswer("naming", "pane");
    // The button is offered; the success message then replaces the warning on the status line.
    EXPECT_TRUE(weak.view().adaptiveStopVisible);
    EXPECT_EQ(weak.view().status.text, "La parola \"pane\" è stata recuperata in modo diretto.");
    weak.next("naming");
    weak.skip("naming");
    EXPECT_EQ(weak.view().status,
              (MessageLine{"La pratica sembra più faticosa del previsto. Puoi chiudere qui: i progressi sono già salvati. "
                           "Oppure continua con calma.",
                           "warning"}));

    // 135000 milliseconds are 2 minutes and 15 seconds, the duration expected in the summary. The
    // four responses are skip, skip, pane, skip, so one of four is correct: 25%.
    clock.advance(135000);
    weak.earlyStop();
    EXPECT_EQ(weak.view().screen, "session-summary");
    EXPECT_FALSE(other.running());
    EXPECT_FALSE(data.getPendingSession().has_value());
    const Json stored = storedSessions()[0];
    EXPECT_EQ(stored["responses"].size(), 4u);
    EXPECT_EQ(stored["id"], weak.savedSessionId());
    ASSERT_TRUE(weak.view().summary);
    EXPECT_EQ(weak.view().summary->heading, "Denominazione completata");
    EXPECT_EQ(weak.view().summary->accuracy, "25%");
    EXPECT_EQ(weak.view().summary->correct, "1/4");
    EXPECT_EQ(weak.view().summary->duration, "2 min 15 sec");

    // Nothing reads past the session any more: help, next, skip and answers do nothing.
    const auto before = storedSessions();
    weak.help("naming");
    weak.next("naming");
    weak.skip("naming");
    weak.submitAnswer("naming", "sole");
    EXPECT_TRUE(weak.view().response.is_null());
    EXPECT_EQ(weak.view().screen, "session-summary");
    EXPECT_EQ(storedSessions(), before);
    EXPECT_FALSE(data.getPendingSession().has_value());
    weak.earlyStop(); // no session: back to the dashboard only
    EXPECT_EQ(weak.view().screen, "dashboard");
    EXPECT_EQ(storedSessions().size(), before.size());
}

// Each handler is told the type of the screen it was called from and does nothing when that is not
// the type being run. This keeps a late event from another screen from changing attempts, cues or
// the load request.
TEST_F(PresenterTest, HandlersOfAnotherTypeOrWithoutAnItemDoNothing)
{
    presenter.begin(planned("naming", wordsNamed({"cane"})));
    presenter.skip("writing");
    presenter.help("comprehension");
    presenter.tapOption("reading", "1");
    presenter.quickPhrase("functional", "too-hard");
    EXPECT_EQ(view().attempts, 0);
    EXPECT_EQ(view().cuesUsed, 0);
    EXPECT_FALSE(state.loadReductionPending);
    EXPECT_TRUE(state.session["responses"].empty());
    presenter.next("naming"); // the item is still open: no Next button
    EXPECT_EQ(view().itemIndex, 0);

    // An index past the items (as after Back from the summary) finds no item.
    state.itemIndex = 5;
    presenter.help("naming");
    presenter.skip("naming");
    EXPECT_TRUE(state.session["responses"].empty());
}

// Three runs follow each other on one presenter: naming with the usual access, naming with the
// augmentative profile, and writing with that same profile. Together they show that the board
// depends on both the profile and the exercise type.
TEST_F(PresenterTest, TheHeaderFollowsTheItemAndTheAugmentativeProfileGetsTheQuickBoard)
{
    ExerciseRunState s = planned("naming", wordsNamed({"cane", "pane"}));
    s.suggestedLevel = 2;
    s.curriculumStage = {{"label", "Recupero guidato"}, {"description", "Parole familiari."}};
    // With a stage and a track set, the banner is built from the stage label, its description and
    // the track label, in that order. The next run sets neither and gets the text for free
    // practice.
    s.thematicTrack = {{"label", "Casa"}};
    presenter.begin(s);
    const ItemHeader& h = view().header;
    EXPECT_EQ(h.progressPercent, 0);
    EXPECT_EQ(h.itemCounter, "Elemento 1 di 2");
    EXPECT_EQ(h.levelBadge, "Livello: intermedio");
    EXPECT_EQ(h.stageBanner, "Percorso: Recupero guidato. Parole familiari. Pacchetto attivo: Casa.");
    EXPECT_EQ(h.answerPlaceholder, "Scrivi la parola qui");
    EXPECT_EQ(h.answerLabel, "Oppure scrivi la parola");
    EXPECT_FALSE(h.augmentativePanel);
    EXPECT_EQ(h.fallback, wordNamed("cane")["emoji"].get<std::string>());
    EXPECT_EQ(h.stimulusField, "Area: Animali");
    EXPECT_TRUE(view().quickPhrases.empty()) << "the board is for the augmentative profile only";
    presenter.skip("naming");
    presenter.next("naming");
    // Progress counts the items already done, not the one on screen: the first of two shows 0 and
    // the second 50.
    EXPECT_EQ(view().header.progressPercent, 50);
    EXPECT_EQ(view().header.itemCounter, "Elemento 2 di 2");

    ExerciseRunState aug = planned("naming", wordsNamed({"cane"}));
    aug.supportConfig["accessProfileId"] = "high-support-augmentative";
    EXPECT_TRUE(presenter.begin(aug));
    EXPECT_TRUE(view().header.augmentativePanel);
    EXPECT_EQ(view().header.answerLabel, "Se la parola esce, puoi anche scriverla qui");
    EXPECT_EQ(view().header.answerPlaceholder, "Puoi scrivere una parola, una parte o usare la scelta guidata");
    EXPECT_EQ(view().header.stageBanner, "Percorso: pratica libera locale.");
    ASSERT_FALSE(view().quickPhrases.empty());
    // The board is compared by size with what getQuickPhrases gives for the same type and profile,
    // so adding a phrase there does not break the test.
    EXPECT_EQ(view().quickPhrases.size(), getQuickPhrases("naming", "high-support-augmentative").size());

    ExerciseRunState writing = planned("writing", wordsNamed({"cane"}));
    writing.supportConfig["accessProfileId"] = "high-support-augmentative";
    presenter.begin(writing);
    EXPECT_EQ(view().header.answerPlaceholder, "Scrivi qui la parola");
    EXPECT_TRUE(view().header.stimulusSource.empty());
    EXPECT_TRUE(view().quickPhrases.empty()) << "the writing screen has no board";
}

// A quick phrase is logged as an event and may also act: "help" gives a cue like the help button,
// "too-hard" asks for a lighter next item, "pain" changes the status and later adds a diary tag.
TEST_F(PresenterTest, QuickPhrasesRecordEventsAndTooHardLightensTheNextItem)
{
    presenter.begin(planned("naming", wordsNamed({"cane", "pane"})));
    presenter.quickPhrase("naming", "too-hard");
    presenter.quickPhrase("naming", "too-hard");
    EXPECT_EQ(view().status, (MessageLine{"Riduciamo il carico. Il prossimo item sarà più guidato.", "info"}));
    EXPECT_THAT(view().spoken, ElementsAre("Va bene, con calma."));
    EXPECT_EQ(state.session["loadReductionSignals"], 2);
    EXPECT_EQ(view().cuesUsed, 0) << "the current item is not changed";
    presenter.quickPhrase("naming", "help");
    EXPECT_EQ(view().cueArea.text, "Aiuto contestuale: È un animale domestico.");
    presenter.quickPhrase("naming", "pain");
    EXPECT_EQ(view().status, (MessageLine{"Hai segnalato: Ho male. Fai quello che serve, poi riprendi con calma.", "warning"}));
    presenter.submitAnswer("naming", "cane");
    // The four events are too-hard twice, help and pain, so pain is at index 3 in the list read
    // below.
    EXPECT_EQ(view().response["quickPhraseCount"], 4);
    EXPECT_THAT(view().response["diaryTags"].get<std::vector<std::string>>(),
                ::testing::IsSupersetOf({"segnalazione carico eccessivo", "segnalazione bisogno fisico"}));
    const Json event = state.session["quickPhraseEvents"][3];
    EXPECT_EQ(event["phraseId"], "pain");
    EXPECT_EQ(event["label"], "Ho male");
    EXPECT_EQ(event["targetId"], 1);
    EXPECT_EQ(event["targetLabel"], "cane");

    presenter.next("naming");
    // Two signals were counted, but the request is a flag, so the next item starts with one
    // automatic cue, not two. Laying out that item clears the flag, and the items after it are not
    // affected.
    EXPECT_EQ(view().cuesUsed, 1);
    EXPECT_EQ(view().cueArea.text.rfind("Aiuto automatico: ", 0), 0u);
    EXPECT_EQ(view().status.text, "Carico ridotto per questo item. Un aiuto è già stato fornito.");
    EXPECT_FALSE(state.loadReductionPending);
}

// The pending copy exists from the first answer until the session is stored, when next is called
// on the last item.
TEST_F(PresenterTest, FinishStoresOnceAndTheGeneralisationGoesToThatSession)
{
    presenter.begin(planned("writing", wordsNamed({"cane"})));
    presenter.submitAnswer("writing", "cane");
    EXPECT_TRUE(data.getPendingSession().has_value());
    // A session that sorts as newer than the one about to be saved (an import from a later date).
    data.saveSession(Json{{"id", "futura"}, {"type", "naming"}, {"endedAt", "2030-01-01T00:00:00.000Z"}});
    presenter.next("writing");
    EXPECT_EQ(view().screen, "session-summary");
    EXPECT_FALSE(data.getPendingSession().has_value());
    ASSERT_TRUE(view().summary);
    EXPECT_EQ(view().summary->heading, "Scrittura completata");
    EXPECT_EQ(view().summary->accuracy, "100%");
    EXPECT_EQ(view().summary->cues, "0");
    EXPECT_THAT(view().summary->note, ::testing::StartsWith("Sessione solida e ben controllata."));

    presenter.answerGeneralization("partly");
    // The second answer must change neither the summary nor the store: "partly" stays in both.
    presenter.answerGeneralization("yes"); // one answer per summary
    EXPECT_EQ(view().summary->generalizationSelected, "partly");
    EXPECT_FALSE(view().summary->generalizationEnabled);
    EXPECT_EQ(view().summary->generalizationFeedback,
              "Bene averci provato. Anche un tentativo parziale aiuta a ritrovare la parola.");
    const Json sessions = storedSessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]["id"], "futura");
    EXPECT_FALSE(sessions[0].contains("generalizationSignal"));
    EXPECT_EQ(sessions[1]["generalizationSignal"], "partly");
    EXPECT_EQ(sessions[1]["id"], presenter.savedSessionId());
}

// With no items there is nothing to show, so begin itself closes the session and opens the
// summary. Accuracy is 0% and not the result of a division by zero.
TEST_F(PresenterTest, AnEmptySessionIsStoredAtOnce)
{
    presenter.begin(planned("reading", Json::array()));
    EXPECT_EQ(view().screen, "session-summary");
    EXPECT_EQ(view().summary->accuracy, "0%");
    EXPECT_EQ(view().summary->correct, "0/0");
    EXPECT_THAT(view().summary->note, ::testing::StartsWith("Sessione utile soprattutto come allenamento guidato."));
    EXPECT_EQ(storedSessions().size(), 1u);
}

// Starting a new session must not lose answers already given. The naming session has one answer,
// so it goes to the list marked as interrupted, and its pending copy is removed before the writing
// session has any answers of its own.
TEST_F(PresenterTest, StartingWhileAnEarlierSessionHasAnswersStoresItFirst)
{
    presenter.begin(planned("naming", wordsNamed({"cane", "pane"})));
    presenter.submitAnswer("naming", "cane");
    clock.advance(60000);
    // Left through Home; a new session starts.
    presenter.begin(planned("writing", wordsNamed({"sole"})));
    const Json sessions = storedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]["type"], "naming");
    EXPECT_EQ(sessions[0]["interrupted"], true);
    EXPECT_EQ(sessions[0]["responses"].size(), 1u);
    EXPECT_FALSE(data.getPendingSession().has_value());

    // An unanswered earlier session leaves no trace.
    presenter.begin(planned("naming", wordsNamed({"pane"})));
    EXPECT_EQ(storedSessions().size(), 1u);
    EXPECT_EQ(state.exerciseType, "naming");
}

// A failed save does not stop the exercise: the user can go on to the next item, but the status
// reports the error and the early stop text must not claim that progress is saved.
TEST_F(PresenterTest, StoreFailuresAreShownAndTheSavedPromiseIsNotMade)
{
    presenter.begin(planned("naming", wordsNamed({"cane", "gatto", "pane", "sole"})));
    presenter.submitAnswer("naming", "cane");
    presenter.next("naming");
    failWritesOf(kPendingSessionKey);
    presenter.skip("naming");
    EXPECT_EQ(view().status.state, "error");
    EXPECT_THAT(view().status.text, HasSubstr("Progressi non salvati"));
    presenter.next("naming");
    presenter.skip("naming");
    // The responses are correct, skip, skip: one right out of the last three, so the offer is due
    // although the last two saves failed.
    EXPECT_TRUE(view().adaptiveStopVisible);
    EXPECT_THAT(view().status.text, Not(HasSubstr("i progressi sono già salvati")));
    EXPECT_EQ(view().status.state, "error");

    // The close writes the list and removes the pending copy together: the pending copy cannot be
    // removed, so the list is not written either, and the session keeps running.
    presenter.earlyStop();
    EXPECT_EQ(view().status.state, "error");
    EXPECT_THAT(view().status.text, HasSubstr("Sessione non salvata"));
    EXPECT_TRUE(state.running());
    EXPECT_TRUE(storedSessions().empty());
}

// begin returns false in two cases: a type it does not know, which leaves no session running, and
// an earlier session that cannot be stored. In the second case the old run stays in place with its
// answer, so nothing is lost and the start can be tried again.
TEST_F(PresenterTest, AStartThatCannotStoreTheEarlierSessionSaysSoAndChangesNothing)
{
    EXPECT_FALSE(presenter.begin(planned("spelling", wordsNamed({"cane"}))));
    EXPECT_FALSE(state.running());
    ASSERT_TRUE(presenter.begin(planned("naming", wordsNamed({"cane", "pane"}))));
    presenter.submitAnswer("naming", "cane");
    failWritesOf(kPendingSessionKey);
    EXPECT_FALSE(presenter.begin(planned("writing", wordsNamed({"sole"}))));
    EXPECT_EQ(view().status.state, "error");
    EXPECT_THAT(view().status.text, HasSubstr("Non è stato possibile avviare la sessione"));
    EXPECT_EQ(state.exerciseType, "naming");
    EXPECT_EQ(state.session["responses"].size(), 1u);
}

// The other half of the failure above: here the list cannot be written while the pending copy
// could be removed. Since the two writes succeed or fail together, the pending copy must still be
// there and holds the one answer.
TEST_F(PresenterTest, AFailedCloseLeavesThePendingCopyAndNoStoredSession)
{
    presenter.begin(planned("naming", wordsNamed({"cane"})));
    presenter.submitAnswer("naming", "cane");
    failWritesOf(kSessionsKey);
    presenter.next("naming");
    EXPECT_EQ(view().status.state, "error");
    EXPECT_TRUE(state.running());
    EXPECT_TRUE(storedSessions().empty());
    ASSERT_TRUE(data.getPendingSession().has_value());
    EXPECT_EQ(data.getPendingSession()->at("responses").size(), 1u);
}

// Guided options carry ids made of a prefix and the word's own id: with cane at id 1, the target
// is "guided-target-1".
std::string guidedId(const char* prefix, const std::string& word)
{
    return prefix + std::to_string(wordNamed(word)["id"].get<long long>());
}

// Keeps the order of the options, so the tests below can check that the target comes first, then
// the distractor, then help.
std::vector<std::string> optionIds(const Json& options)
{
    std::vector<std::string> ids;
    for (const auto& o : options)
        ids.push_back(o["id"].get<std::string>());
    return ids;
}

// buildGuidedChoice is called directly here, without a presenter, so the order is the one it
// builds; on screen the board may be arranged differently.
TEST_F(PresenterTest, GuidedChoiceOffersTheTargetTheFirstItemOfAnotherFieldAndHelp)
{
    // gatto shares the field of cane; pane is the first item of another field.
    const Json choice = buildGuidedChoice(wordNamed("cane"), wordsNamed({"cane", "gatto", "pane"}));
    EXPECT_THAT(optionIds(choice), ElementsAre(guidedId("guided-target-", "cane"), guidedId("guided-distractor-", "pane"),
                                               "guided-help"));
    EXPECT_EQ(choice[0]["word"], "cane");
    EXPECT_EQ(choice[0]["image_path"], wordNamed("cane")["image_path"]);
    EXPECT_EQ(choice[1]["word"], "pane");
    EXPECT_EQ(choice[2], (Json{{"id", "guided-help"}, {"word", "Aiutami"}, {"emoji", "💡"}}));
    // Every other item in the same field: the first other item; alone: no distractor.
    EXPECT_THAT(optionIds(buildGuidedChoice(wordNamed("cane"), wordsNamed({"gatto", "cane"}))),
                ElementsAre(guidedId("guided-target-", "cane"), guidedId("guided-distractor-", "gatto"), "guided-help"));
    EXPECT_THAT(optionIds(buildGuidedChoice(wordNamed("cane"), wordsNamed({"cane"}))),
                ElementsAre(guidedId("guided-target-", "cane"), "guided-help"));
}

// Taps on the guided board are judged by the option's role, not by comparing words as for a typed
// answer. A distractor therefore stays wrong even when its word resembles the target.
TEST_F(PresenterTest, AGuidedDistractorIsWrongWhateverItsWordAndTheTargetClosesWithSupport)
{
    // The seed makes the arrangement repeatable, but the ids are still compared without regard to
    // order, so the test does not depend on where each symbol lands.
    SystemRandom random(11);
    presenter.setRandom(&random);
    ExerciseRunState s = planned("naming", wordsNamed({"cane", "gatto", "pane"}));
    s.supportConfig["accessProfileId"] = "high-support-augmentative";
    presenter.begin(s);
    EXPECT_EQ(view().header.guidedCopy, "Se la parola non esce, puoi indicare CANE o chiedere un aiuto guidato.");
    ASSERT_FALSE(view().guidedOptions.empty());
    EXPECT_THAT(keysOf(view().guidedOptions),
                ::testing::UnorderedElementsAre(guidedId("guided-target-", "cane"), guidedId("guided-distractor-", "pane"),
                                              "guided-help"));
    EXPECT_TRUE(view().optionsEnabled);

    // pane typed would be a near miss for cane; tapped, it is a wrong choice and nothing is stored.
    const std::string pane = guidedId("guided-distractor-", "pane");
    presenter.tapOption("naming", pane);
    EXPECT_EQ(view().attempts, 1);
    EXPECT_EQ(markOf(view().guidedOptions, pane), "wrong");
    EXPECT_EQ(view().feedback, (MessageLine{"Risposta non ancora centrata. Riprova con calma.", "error"}));
    EXPECT_THAT(view().spoken, ElementsAre("Riprova"));
    EXPECT_EQ(view().status, (MessageLine{"Scelta non ancora centrata. Se la parola non esce, usa aiuto o indica il "
                                          "simbolo giusto.",
                                          "warning"}));
    EXPECT_FALSE(view().itemClosed);
    EXPECT_TRUE(state.session["responses"].empty());
    presenter.tapOption("naming", pane); // disabled once marked
    EXPECT_EQ(view().attempts, 1);

    // An id that is not on the board costs no attempt: the response below has 2, one for pane and
    // one for cane.
    presenter.tapOption("naming", "guided-target-9999"); // not on the board
    presenter.tapOption("naming", "cane");               // a word, not a symbol id... found by its word
    ASSERT_TRUE(view().itemClosed);
    EXPECT_EQ(markOf(view().guidedOptions, guidedId("guided-target-", "cane")), "correct");
    // Help was not used, yet the count is 1, and this is why the feedback says "with support" and
    // not direct retrieval.
    EXPECT_EQ(view().cuesUsed, 1) << "pointing at the symbol counts as one aid";
    EXPECT_EQ(view().feedback, (MessageLine{"✅ Corretto con supporto. Il recupero della parola è arrivato.", "success"}));
    EXPECT_THAT(view().spoken, ElementsAre("Corretto. La parola è: cane"));
    EXPECT_FALSE(view().optionsEnabled) << "the whole board is disabled";
    const Json response = state.session["responses"].at(0);
    EXPECT_EQ(response["inputMode"], "guided-choice");
    EXPECT_EQ(response["isCorrect"], true);
    EXPECT_EQ(response["attempts"], 2);
    EXPECT_EQ(response["cuesUsed"], 1);

    presenter.tapOption("naming", "guided-help"); // the item is closed
    EXPECT_EQ(view().cuesUsed, 1);
}

// The help symbol sits among the options but is not an answer: it gives a cue, adds no attempt and
// stays unmarked, so it can be tapped again.
TEST_F(PresenterTest, GuidedHelpGivesTheNextCueAndTheBoardIsForAugmentativeUsersOnly)
{
    ExerciseRunState s = planned("naming", wordsNamed({"cane", "pane"}));
    s.supportConfig["accessProfileId"] = "high-support-augmentative";
    presenter.begin(s);
    presenter.tapOption("naming", "guided-help");
    EXPECT_EQ(view().cuesUsed, 1);
    EXPECT_EQ(view().cueArea, (MessageLine{"Aiuto contestuale: È un animale domestico.", "active"}));
    EXPECT_THAT(view().spoken, ElementsAre("È un animale domestico."));
    EXPECT_EQ(view().status, (MessageLine{"Supporto aumentativo attivo: puoi indicare il simbolo giusto oppure usare un "
                                          "aiuto passo dopo passo.",
                                          "info"}));
    EXPECT_EQ(view().attempts, 0);
    EXPECT_FALSE(anyMarked(view().guidedOptions)) << "help stays on the board";

    // The next item lays out its own board.
    presenter.skip("naming");
    presenter.next("naming");
    // The roles are swapped on the second item: pane is now the target, and cane, the first item
    // of another field, becomes the distractor. Marks from the previous board must not carry over.
    EXPECT_THAT(keysOf(view().guidedOptions),
                ::testing::UnorderedElementsAre(guidedId("guided-target-", "pane"), guidedId("guided-distractor-", "cane"),
                                              "guided-help"));
    EXPECT_FALSE(anyMarked(view().guidedOptions));

    // A run without the augmentative profile on the same presenter must clear the board left by
    // the previous one.
    presenter.begin(planned("naming", wordsNamed({"cane", "pane"})));
    EXPECT_TRUE(view().guidedOptions.empty());
    EXPECT_TRUE(view().header.guidedCopy.empty());
    presenter.tapOption("naming", "cane");
    EXPECT_EQ(view().attempts, 0) << "no board, nothing to tap";
}

// Each row gives a type, a level, a support configuration and the full expected text. Levels other
// than 1 and 2 use the third text, as the rows with 0 and 7 show, and a type without texts, such
// as writing, gives an empty string.
TEST_F(PresenterTest, LevelContextByTypeAndLevelWithTheSupportLabel)
{
    struct Case {
        std::string type;
        int level;
        Json config;
        std::string text;
    } cases[] = {
        {"naming", 1, Json::object(), "Parole ad alta familiarità e recupero più diretto."},
        {"naming", 2, Json::object(), "Parole quotidiane con più interferenza o lunghezza moderata."},
        {"naming", 3, Json::object(), "Parole meno immediate o con recupero lessicale più esigente."},
        {"naming", 0, Json::object(), "Parole meno immediate o con recupero lessicale più esigente."},
        {"reading", 1, Json::object(), "Parole scritte molto familiari e associazioni visive chiare."},
        {"reading", 2, Json::object(), "Parole e frasi brevi con più interferenza tra alternative vicine."},
        {"reading", 7, Json::object(), "Stimoli scritti più ricchi con contrasti meno ovvi."},
        {"comprehension", 1, Json::object(), "Distrattori concreti e molto distinti."},
        {"comprehension", 2, Json::object(), "Distrattori più vicini per categoria o forma."},
        {"comprehension", 3, Json::object(), "Descrizioni brevi e alternative più competitive."},
        {"naming", 1, {{"band", "medio"}, {"supportLabel", "carico guidato · accesso standard"}},
         "Parole ad alta familiarità e recupero più diretto. Assetto corrente: carico guidato · accesso standard."},
        {"writing", 1, {{"band", "medio"}}, ""},
    };
    for (const Case& c : cases) {
        // Adds the type and level to a failure message, since all rows share the same expectation.
        SCOPED_TRACE(c.type + " " + std::to_string(c.level));
        EXPECT_EQ(levelContextText(c.type, c.level, c.config), c.text);
    }

    // The same text must reach the header through begin, which takes the level from suggestedLevel
    // and the label from the support configuration.
    ExerciseRunState s = planned("naming", wordsNamed({"cane"}));
    s.suggestedLevel = 2;
    s.supportConfig["supportLabel"] = "carico protetto · accesso aumentativo";
    presenter.begin(s);
    EXPECT_EQ(view().header.levelContext, "Parole quotidiane con più interferenza o lunghezza moderata. Assetto corrente: "
                                          "carico protetto · accesso aumentativo.");
}

// Writing puts its guidance back on the status line at each new item, replacing what the skip had
// said. Naming leaves the line alone, so the message about the previous word can still be read on
// the next item.
TEST_F(PresenterTest, WritingItemsSayWhatToDoWhileNamingItemsKeepTheLastStatus)
{
    presenter.begin(planned("writing", wordsNamed({"cane", "pane"})));
    const MessageLine guidance{"Guarda lo stimolo e scrivi la parola corrispondente.", "info"};
    EXPECT_EQ(view().status, guidance);
    presenter.skip("writing");
    presenter.next("writing");
    EXPECT_EQ(view().status, guidance);

    presenter.begin(planned("naming", wordsNamed({"cane", "pane"})));
    presenter.submitAnswer("naming", "cane");
    // Copied, not referenced, so the comparison after next is with the earlier message and not
    // with whatever the view holds by then.
    const MessageLine said = view().status;
    EXPECT_EQ(said.text, "La parola \"cane\" è stata recuperata in modo diretto.");
    presenter.next("naming");
    EXPECT_EQ(view().itemIndex, 1);
    EXPECT_EQ(view().status, said);
}

} // namespace
} // namespace nomeva
