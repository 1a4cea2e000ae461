/*
 * Checks how the presentation model rebinds its four sub-models when the session changes: detaches
 * come first, then attaches, and `loading` stays true until the attaches have joined. Spy
 * sub-models, supplied by a maker, write their hooks to one shared journal, which the tests
 * compare with lists built by expectedRebinding. Sessions appear there under names registered by
 * address, so a session must be named before it is switched to. Attaches can be held on promises
 * to stop a rebinding half way. The last tests observe keys whose values are reached through the
 * model into the session.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"
#include "platform/undo/UndoManager.h"

using namespace sessiontest;

namespace {

using RebindingJournal = std::vector<std::string>;

// A sub-model that writes each detach and attach to the journal with the session it sees. While
// `holdsAttaches` is set an attach waits for the test: it ends through finishAttach like a
// sub-model that loads in the background, and the journal shows whether its load was applied.
template <typename Base>
class SpyProcessModel final : public Base {
public:
    // Delegate is a template parameter because the activity tracking model takes an
    // ActivityTrackingModelDelegate and the other three a ProcessModelDelegate. The journal and
    // the name map are kept by reference, so they must outlive the spy.
    template <typename Delegate>
    SpyProcessModel(Delegate& delegate, std::string name, RebindingJournal& journal, std::map<const void*, std::string>& sessionNames)
        : Base(delegate), name_(std::move(name)), journal_(journal), sessionNames_(sessionNames) {}

    dispatch::Future<void> attach() override {
        // Read once and captured by value below: a load that ends late is then journalled under
        // the session this attach began with, even if the model has since moved to another one.
        const std::string session = sessionName();
        journal_.push_back(name_ + " attach " + session);
        if (!holdsAttaches) return Base::attach();
        // The promise stays here for the test to complete, while finishAttach gets its future. The
        // "loaded" entry is written from the completion handed to finishAttach, so a dropped load
        // leaves no entry.
        heldAttaches.emplace_back();
        return this->finishAttach(heldAttaches.back().future(), [this, session] { journal_.push_back(name_ + " loaded " + session); });
    }
    void detach() override {
        // Written before the base call, while the model still holds the session it is leaving. A
        // switch from A to B therefore reads "detach A" and then "attach B".
        journal_.push_back(name_ + " detach " + sessionName());
        Base::detach();
    }

    bool holdsAttaches = false;
    // Grows by one with each held attach and is not emptied, so after two held rebindings it has
    // the promises of both.
    std::vector<dispatch::Promise<void>> heldAttaches;

private:
    std::string sessionName() const {
        // Gives "none" when the model has no session and "?" when it has one that nobody named, so
        // a forgotten registration shows up in the journal comparison instead of passing as
        // "none".
        const auto& session = this->duplicatesDetectionSession();
        if (!session) return "none";
        const auto found = sessionNames_.find(session.get());
        return found == sessionNames_.end() ? "?" : found->second;
    }

    const std::string name_;
    RebindingJournal& journal_;
    // Keyed by raw address, which does not keep a session alive; the test has to hold the session
    // for as long as its name matters.
    std::map<const void*, std::string>& sessionNames_;
};

// Builds the spies and also keeps a typed pointer to each, because the presentation model exposes
// them as their base types and the tests need the spy's own members. Another call to a make method
// replaces the pointer, so one maker serves one presentation model.
class SpyProcessModelsMaker final : public ProcessModelsMaker {
public:
    std::shared_ptr<InputModel> makeInputModel(ProcessModelDelegate& delegate) const override {
        // The assignment stores the spy and yields the same pointer, which converts to the base
        // type on return. The make methods are const, hence the mutable members below.
        return input = std::make_shared<SpyProcessModel<InputModel>>(delegate, "input", journal, sessionNames);
    }
    std::shared_ptr<ScanResultsModel> makeScanResultsModel(ProcessModelDelegate& delegate) const override {
        return scanResults = std::make_shared<SpyProcessModel<ScanResultsModel>>(delegate, "scanResults", journal, sessionNames);
    }
    std::shared_ptr<ActivityTrackingModel> makeActivityTrackingModel(ActivityTrackingModelDelegate& delegate) const override {
        return activityTracking = std::make_shared<SpyProcessModel<ActivityTrackingModel>>(delegate, "activityTracking", journal, sessionNames);
    }
    std::shared_ptr<CleanResultsModel> makeCleanResultsModel(ProcessModelDelegate& delegate) const override {
        return cleanResults = std::make_shared<SpyProcessModel<CleanResultsModel>>(delegate, "cleanResults", journal, sessionNames);
    }

    void holdAttaches() const {
        // Dereferences all four spies, so the presentation model must have been made first.
        // Attaches that have already begun are not affected.
        input->holdsAttaches = scanResults->holdsAttaches = activityTracking->holdsAttaches = cleanResults->holdsAttaches = true;
    }
    // Every attach held so far, in the order they were made.
    std::vector<dispatch::Promise<void>> heldAttaches() const {
        std::vector<dispatch::Promise<void>> held;
        // Collected model by model. After one held rebinding, indices 0 to 3 are input,
        // scanResults, activityTracking and cleanResults; after two, indices 0 and 1 both belong
        // to input. The vectors are copied, and the tests rely on a copied promise completing the
        // same attach as the one the spy keeps.
        for (const auto& promises : {input->heldAttaches, scanResults->heldAttaches, activityTracking->heldAttaches, cleanResults->heldAttaches}) {
            held.insert(held.end(), promises.begin(), promises.end());
        }
        return held;
    }

    mutable RebindingJournal journal;
    mutable std::map<const void*, std::string> sessionNames;
    mutable std::shared_ptr<SpyProcessModel<InputModel>> input;
    mutable std::shared_ptr<SpyProcessModel<ScanResultsModel>> scanResults;
    mutable std::shared_ptr<SpyProcessModel<ActivityTrackingModel>> activityTracking;
    mutable std::shared_ptr<SpyProcessModel<CleanResultsModel>> cleanResults;
};

// A factory over the session's results, as the session makes one (without group view models).
EntityViewModelsFactoryPtr presentedViewModelsFactoryOf(const DuplicatesDetectionSession& session) {
    // Reads the context from the session's results, so the session must have some; the callers
    // assert that first.
    return EntityViewModelsFactory::make(session.results()->managedObjectContext(), session.spec()->router(),
                                         session.spec()->servicesLocator(), {}, nullptr);
}

// Builds the journal of one rebinding: four detaches from `from` in a fixed order, then one attach
// to `to` per name in `attached`. With "none", all four names and "A" it gives eight entries, from
// "input detach none" to "cleanResults attach A". The detaches fill indices 0 to 3, which is why
// tests insert a change at index 4.
RebindingJournal expectedRebinding(const std::string& from, const std::vector<std::string>& attached, const std::string& to) {
    RebindingJournal expected;
    for (const char* model : {"input", "scanResults", "activityTracking", "cleanResults"}) expected.push_back(std::string(model) + " detach " + from);
    for (const auto& model : attached) expected.push_back(model + " attach " + to);
    return expected;
}

// Listed in the order in which the attaches are expected; the journals are compared entry by
// entry, so reordering the names breaks the comparisons.
const std::vector<std::string> kAllProcessModelNames{"input", "scanResults", "activityTracking", "cleanResults"};

class PresentationModelTest : public SessionFixture {
protected:
    // A session the journal calls `name`; a review of the monitor's findings when asked.
    DuplicatesDetectionSession::SessionPtr namedSession(const std::string& name, bool isReview = false) {
        auto session = DuplicatesDetectionSession::make(DuplicatesDetectionSessionState::make(), PresentersState::make(),
                                                        isReview ? makeSpec(DuplicatesMonitorReviewSpec{}) : makeSpec(), timers);
        // Must happen before the session is switched to, since the spies look the name up at the
        // moment a hook runs.
        maker.sessionNames[session.get()] = name;
        return session;
    }
    // Records every change of `loading`.
    kv::Subscription recordLoading(std::vector<bool>& seen) {
        // The callback writes to `seen` by reference, so the vector is declared before the
        // subscription and outlives it. The value at the time of subscribing is not recorded: a
        // single switch from idle gives exactly {true, false}.
        return model->observe(PresentationModel::kLoadingKey, kv::kObserveNew, [&seen](const kv::Change& change) {
            if (auto value = change.newValue.as<bool>()) seen.push_back(*value);
        });
    }

    // Declared before `model`, whose initializer uses it. Members are destroyed in reverse order,
    // so the fixture lets go of the model before the journal and names that its spies refer to.
    SpyProcessModelsMaker maker;
    PresentationModelPtr model = PresentationModel::make({}, maker);
};

TEST_F(PresentationModelTest, ModelsAreTheFourSubModelsInOrderAndStartDetached) {
    const std::vector<ProcessModelPtr> expected{model->inputModel(), model->scanResultsModel(), model->activityTrackingModel(),
                                                model->cleanResultsModel()};
    EXPECT_EQ(model->models(), expected);
    EXPECT_EQ(model->valueForKey(PresentationModel::kModelsKey), kv::AnyValue(expected));
    for (const auto& subModel : model->models()) EXPECT_FALSE(subModel->duplicatesDetectionSession());
    EXPECT_FALSE(model->loading());
    EXPECT_FALSE(model->isRestoring());
    // Making the model runs no hook; the first entries come with the first rebinding.
    EXPECT_TRUE(maker.journal.empty());
}

TEST_F(PresentationModelTest, TheRouterIsTheOneItWasMadeWith) {
    auto router = std::make_shared<DuplicatesDetectionRouter>();
    auto routed = PresentationModel::make({router, nullptr, nullptr});
    EXPECT_EQ(routed->router(), router);
    EXPECT_EQ(routed->valueForKey(PresentationModel::kRouterKey), kv::AnyValue(router));
}

TEST_F(PresentationModelTest, ASwitchDetachesEveryModelThenAttachesEachToTheNewSessionInOrder) {
    auto first = namedSession("A");
    auto second = namedSession("B");
    std::vector<bool> loading;
    auto loadingObservation = recordLoading(loading);

    auto switched = model->switchSession(first);
    // Checked before waiting: the detaches and the start of the attaches run inside the
    // switchSession call itself. The models are detached even though they had no session yet,
    // hence "detach none".
    EXPECT_EQ(maker.journal, expectedRebinding("none", kAllProcessModelNames, "A"));
    EXPECT_TRUE(model->loading()) << "the end of the rebinding is delivered on the main loop";
    EXPECT_TRUE(wait(switched).ok());
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    EXPECT_EQ(model->duplicatesDetectionSession(), first);
    for (const auto& subModel : model->models()) EXPECT_EQ(subModel->duplicatesDetectionSession(), first);

    maker.journal.clear();
    EXPECT_TRUE(wait(model->switchSession(second)).ok());
    EXPECT_EQ(maker.journal, expectedRebinding("A", kAllProcessModelNames, "B"));
}

TEST_F(PresentationModelTest, SwitchingToTheSessionShownRunsNoHookAndNoLoading) {
    std::vector<bool> loading;
    auto loadingObservation = recordLoading(loading);
    auto noneAgain = model->switchSession(nullptr);
    // The future is complete on return, without a turn of the main loop, because there is nothing
    // to rebind.
    ASSERT_TRUE(noneAgain.isCompleted());
    EXPECT_TRUE(noneAgain.result()->ok());

    auto session = namedSession("A");
    ASSERT_TRUE(wait(model->switchSession(session)).ok());
    maker.journal.clear();
    loading.clear();

    auto sameAgain = model->switchSession(session);
    ASSERT_TRUE(sameAgain.isCompleted());
    EXPECT_TRUE(sameAgain.result()->ok());
    // Lets anything still queued on the main loop run first, so that a late hook or `loading`
    // change would be caught by the checks below.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_TRUE(maker.journal.empty());
    EXPECT_TRUE(loading.empty());
}

TEST_F(PresentationModelTest, SwitchingToNoSessionAttachesEveryModelWithNoneAndForgetsTheUndoActions) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session && session->results());
    // Registered by hand because this session does not come from namedSession; without it the
    // detaches would read "detach ?".
    maker.sessionNames[session.get()] = "A";
    ASSERT_TRUE(wait(model->switchSession(session)).ok());
    auto* undoManager = session->undoManager();
    ASSERT_NE(undoManager, nullptr);
    undoManager->beginUndoGrouping();
    // An action that does nothing is enough, as the test looks at canUndo() and never runs the
    // undo.
    undoManager->registerUndo([] {});
    undoManager->endUndoGrouping();
    ASSERT_TRUE(undoManager->canUndo());
    maker.journal.clear();

    EXPECT_TRUE(wait(model->switchSession(nullptr)).ok());
    // Having no session does not skip the attaches: each model gets its attach hook with "none",
    // which lets it reset itself.
    EXPECT_EQ(maker.journal, expectedRebinding("A", kAllProcessModelNames, "none"));
    EXPECT_FALSE(undoManager->canUndo()) << "undo steps of the results shown must not outlive the rebinding";
    // The spies pass unheld attaches on to the real models, so this checks their actual state and
    // not just the journal.
    EXPECT_TRUE(model->scanResultsModel()->groups().empty());
    EXPECT_EQ(model->scanResultsModel()->stat().existingCount(), 0);
    EXPECT_FALSE(model->duplicatesDetectionSession());
    EXPECT_FALSE(model->loading());
}

TEST_F(PresentationModelTest, AReviewOfTheMonitorsFindingsLeavesActivityTrackingDetached) {
    auto review = namedSession("R", true);
    auto ordinary = namedSession("A");
    const std::vector<std::string> allButActivity{"input", "scanResults", "cleanResults"};

    EXPECT_TRUE(wait(model->switchSession(review)).ok());
    EXPECT_EQ(maker.journal, expectedRebinding("none", allButActivity, "R"));
    EXPECT_FALSE(model->activityTrackingModel()->duplicatesDetectionSession());
    EXPECT_EQ(model->scanResultsModel()->duplicatesDetectionSession(), review);

    // A change inside the review is a rebinding too, and leaves the model detached as well.
    maker.journal.clear();
    EXPECT_TRUE(wait(model->bindSession([] {})).ok());
    RebindingJournal expectedInReview = expectedRebinding("R", allButActivity, "R");
    // The helper uses one `from` name for all four detaches, but activity tracking was never
    // attached to R. Its entry is therefore changed to "detach none", while the other three keep
    // "detach R".
    std::replace(expectedInReview.begin(), expectedInReview.end(), std::string("activityTracking detach R"),
                 std::string("activityTracking detach none"));
    EXPECT_EQ(maker.journal, expectedInReview);
    EXPECT_FALSE(model->activityTrackingModel()->duplicatesDetectionSession());

    maker.journal.clear();
    EXPECT_TRUE(wait(model->switchSession(ordinary)).ok());
    RebindingJournal expected = expectedRebinding("none", kAllProcessModelNames, "A");
    // The mirror case: the list starts from "none", which fits activity tracking, and the three
    // models that were attached are changed, for example from "input detach none" to "input detach
    // R".
    for (const std::string name : {"input", "scanResults", "cleanResults"}) {
        std::replace(expected.begin(), expected.end(), name + " detach none", name + " detach R");
    }
    EXPECT_EQ(maker.journal, expected);
    EXPECT_EQ(model->activityTrackingModel()->duplicatesDetectionSession(), ordinary);
}

TEST_F(PresentationModelTest, LoadingLastsUntilTheJoinedAttachesCompleteAndAFailureReachesTheCaller) {
    auto session = namedSession("A");
    // Set before the switch, so that all four attaches wait on promises.
    maker.holdAttaches();
    std::vector<bool> loading;
    auto loadingObservation = recordLoading(loading);

    auto switched = model->switchSession(session);
    auto held = maker.heldAttaches();
    ASSERT_EQ(held.size(), 4u);
    held[0].succeed();
    held[1].succeed();
    // Two of the four attaches have succeeded. Draining the loop gives the join a chance to end
    // early, which it must not do.
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_FALSE(switched.isCompleted());
    EXPECT_TRUE(model->loading());

    // Index 2 is activityTracking. The promise at index 3 is left pending on purpose: the failure
    // alone ends the rebinding, with its error handed to the caller, and `loading` goes back to
    // false.
    held[2].fail(Error("Test.ActivityLog", 1, "activity log unreadable"));
    const auto outcome = wait(switched);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().description(), "activity log unreadable");
    EXPECT_FALSE(model->loading());
    EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    // The models that attached keep what they loaded; the failed one is not applied.
    EXPECT_NE(std::find(maker.journal.begin(), maker.journal.end(), "scanResults loaded A"), maker.journal.end());
    EXPECT_EQ(std::find(maker.journal.begin(), maker.journal.end(), "activityTracking loaded A"), maker.journal.end());
}

TEST_F(PresentationModelTest, AnOverlappingRebindingKeepsLoadingAndDropsTheEarlierAttachCompletions) {
    auto first = namedSession("A");
    auto second = namedSession("B");
    maker.holdAttaches();
    std::vector<bool> loading;
    auto loadingObservation = recordLoading(loading);

    auto toFirst = model->switchSession(first);
    // Taken before the second switch, so it has the four promises of the first rebinding and no
    // others.
    const auto heldForFirst = maker.heldAttaches();
    auto toSecond = model->switchSession(second);
    auto heldForBoth = maker.heldAttaches();
    // Four from each rebinding, since the spies keep the earlier promises.
    ASSERT_EQ(heldForBoth.size(), 8u);

    // The first rebinding's loads arrive after the second has detached every model.
    for (const auto& promise : heldForFirst) promise.succeed();
    // The overtaken rebinding still completes, and with success, although none of its loads was
    // applied. A caller waiting on it is not left hanging.
    EXPECT_TRUE(wait(toFirst).ok());
    EXPECT_TRUE(model->loading()) << "the second rebinding is still attaching";
    for (const char* name : {"input", "scanResults", "activityTracking", "cleanResults"}) {
        EXPECT_EQ(std::find(maker.journal.begin(), maker.journal.end(), std::string(name) + " loaded A"), maker.journal.end())
            << name << " loaded the session it was detached from";
    }

    // The eight include the four completed above, which are succeeded again here; the four of the
    // second rebinding are the ones still awaited.
    for (const auto& promise : heldForBoth) promise.succeed();
    EXPECT_TRUE(wait(toSecond).ok());
    EXPECT_FALSE(model->loading());
    for (const char* name : {"input", "scanResults", "activityTracking", "cleanResults"}) {
        EXPECT_NE(std::find(maker.journal.begin(), maker.journal.end(), std::string(name) + " loaded B"), maker.journal.end()) << name;
    }
    EXPECT_EQ(loading.back(), false);
    // A false in between would mean that the end of the first rebinding had ended the loading of
    // the second. How often true is reported is left open.
    EXPECT_EQ(std::count(loading.begin(), loading.end(), false), 1) << "loading went false only once, at the end";
}

TEST_F(PresentationModelTest, AChangeInsideTheSessionRunsBetweenTheDetachesAndTheAttaches) {
    auto session = namedSession("A");
    ASSERT_TRUE(wait(model->switchSession(session)).ok());
    maker.journal.clear();

    auto bound = model->bindSession([this] { maker.journal.push_back("change"); });
    EXPECT_TRUE(wait(bound).ok());
    RebindingJournal expected = expectedRebinding("A", kAllProcessModelNames, "A");
    // Index 4 is just after the four detaches and before the four attaches, so the change sees no
    // attached model. The session is the same on both sides, hence "A" twice.
    expected.insert(expected.begin() + 4, "change");
    EXPECT_EQ(maker.journal, expected);
    EXPECT_FALSE(model->loading());
}

TEST_F(PresentationModelTest, AChangeOverLaterTurnsAttachesTheModelsOnceItEndsWhateverItsOutcome) {
    auto session = namedSession("A");
    ASSERT_TRUE(wait(model->switchSession(session)).ok());
    // Both rounds use the same session and model, so the journal, the `loading` record and the
    // promise start fresh in each.
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds);
        maker.journal.clear();
        std::vector<bool> loading;
        auto loadingObservation = recordLoading(loading);
        dispatch::Promise<void> changed;
        // The promise is captured by copy; completing the test's own copy below ends the change
        // that the model is waiting for.
        auto bound = model->bindSessionInTurns([this, changed] {
            maker.journal.push_back("change begins");
            return changed.future();
        });
        dispatch::MainLoop::shared().runUntilIdle();
        EXPECT_FALSE(bound.isCompleted());
        EXPECT_TRUE(model->loading());
        // Four detaches plus "change begins" make five. Attaches that did not wait for the change
        // would have raised the count during the idle run above.
        EXPECT_EQ(maker.journal.size(), 5u) << "detached, the change begun, nothing attached";
        if (succeeds) {
            changed.succeed();
        } else {
            changed.fail(Error("Test.Change", 1, "the change failed"));
        }
        // Holds in the failing round too: the models are attached again whatever became of the
        // change, so a failed change does not leave them detached.
        EXPECT_TRUE(wait(bound).ok()) << "the attaches' outcome, not the change's";
        RebindingJournal expected = expectedRebinding("A", kAllProcessModelNames, "A");
        expected.insert(expected.begin() + 4, "change begins");
        EXPECT_EQ(maker.journal, expected);
        EXPECT_FALSE(model->loading());
        EXPECT_EQ(loading, (std::vector<bool>{true, false}));
    }
}

TEST_F(PresentationModelTest, IsRestoringIsObservableAndLeftToTheWorkflow) {
    std::vector<bool> seen;
    auto observation = model->observe(PresentationModel::kIsRestoringKey, kv::kObserveNew, [&seen](const kv::Change& change) {
        if (auto value = change.newValue.as<bool>()) seen.push_back(*value);
    });
    model->setIsRestoring(true);
    EXPECT_TRUE(wait(model->switchSession(namedSession("A"))).ok());
    EXPECT_TRUE(model->isRestoring()) << "a rebinding does not touch it";
    model->setIsRestoring(false);
    // Two entries, both from the setter calls, so the switch between them did not even announce
    // the key.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// --- key-path dependencies

struct PresentationDependentKey {
    // Label under which a change is recorded. The tests look changes up by this text, so renaming
    // a row means renaming it there as well.
    const char* name;
    bool onPresentationModel;  // else on the scan results model
    const char* key;
};

// Has static storage, so the observers can keep references to its rows.
const PresentationDependentKey kPresentationDependentKeys[] = {
    {"model results", true, PresentationModel::kDuplicatesDetectionResultsKey},
    {"model factory", true, PresentationModel::kEntityViewModelsFactoryKey},
    {"sub-model results", false, ProcessModel::kResultsKey},
    {"sub-model context", false, ProcessModel::kManagedObjectContextKey},
    {"sub-model state", false, ProcessModel::kStateKey},
    {"sub-model scan rules", false, ProcessModel::kScanRulesKey},
    {"sub-model autoselection rules", false, ProcessModel::kAutoselectionRulesKey},
    {"sub-model factory", false, ProcessModel::kEntityViewModelsFactoryKey},
};

// Adds recording of the dependent keys to the fixture, so that tests can compare what observers
// heard with what the session holds.
class PresentationModelPaths : public PresentationModelTest {
protected:
    // Observes every dependent key; each change records the key and its new value.
    std::vector<kv::Subscription> observeAll(std::vector<std::pair<std::string, kv::AnyValue>>& seen) {
        std::vector<kv::Subscription> observations;
        for (const auto& dependent : kPresentationDependentKeys) {
            // The cast gives both branches the common type kv::Object. The scan results model
            // stands in for the sub-models here, since the keys in those rows belong to
            // ProcessModel.
            kv::Object& observed = dependent.onPresentationModel ? static_cast<kv::Object&>(*model) : *model->scanResultsModel();
            observations.push_back(observed.observe(dependent.key, kv::kObserveNew, [&seen, &dependent](const kv::Change& change) {
                seen.emplace_back(dependent.name, change.newValue);
            }));
        }
        return observations;
    }
    // Keeps the order in which the changes arrived, so back() is the last value an observer heard
    // and an empty result means it heard nothing.
    static std::vector<kv::AnyValue> valuesOf(const std::vector<std::pair<std::string, kv::AnyValue>>& seen, const std::string& name) {
        std::vector<kv::AnyValue> values;
        for (const auto& [key, value] : seen) {
            if (key == name) values.push_back(value);
        }
        return values;
    }
};

TEST_F(PresentationModelPaths, ObserversHearASessionSwitch) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session && session->results());
    auto factory = presentedViewModelsFactoryOf(*session);
    // Set before the switch, so that the factory reaches the observers through the switch itself
    // and not through a later change in the session.
    session->setEntityViewModelsFactory(factory);
    std::vector<std::pair<std::string, kv::AnyValue>> seen;
    auto observations = observeAll(seen);

    ASSERT_TRUE(wait(model->switchSession(session)).ok());
    // Compared with the last value heard, because one switch may announce a key more than once.
    // The two rules keys are left out and checked separately below.
    const std::map<std::string, kv::AnyValue> expectedLast{
        {"model results", kv::AnyValue(session->results())},
        {"model factory", kv::AnyValue(EntityViewModelsFactoryPtr(factory))},
        {"sub-model results", kv::AnyValue(session->results())},
        {"sub-model context", kv::AnyValue(session->results()->managedObjectContext())},
        {"sub-model state", kv::AnyValue(session->presentersState())},
        {"sub-model factory", kv::AnyValue(EntityViewModelsFactoryPtr(factory))},
    };
    for (const auto& [name, value] : expectedLast) {
        const auto values = valuesOf(seen, name);
        ASSERT_FALSE(values.empty()) << name << " was not told of the switch";
        EXPECT_EQ(values.back(), value) << name;
    }
    // The rules are read from the store on each access: the switch is announced, and the value
    // is the stored one.
    for (const char* name : {"sub-model scan rules", "sub-model autoselection rules"}) EXPECT_FALSE(valuesOf(seen, name).empty()) << name;
    EXPECT_TRUE(model->scanResultsModel()->autoselectionRules()) << "the stored results carry their rules";
}

TEST_F(PresentationModelPaths, ObserversHearAChangeInsideTheSessionShown) {
    auto session = reviewingSession({{"a.jpg", "b.jpg"}});
    ASSERT_TRUE(session && session->results());
    // The observers are added after this switch, so `seen` holds nothing but changes made inside
    // the session.
    ASSERT_TRUE(wait(model->switchSession(session)).ok());
    std::vector<std::pair<std::string, kv::AnyValue>> seen;
    auto observations = observeAll(seen);

    auto factory = presentedViewModelsFactoryOf(*session);
    session->setEntityViewModelsFactory(factory);
    for (const char* name : {"model factory", "sub-model factory"}) {
        // One assignment in the session gives exactly one notification per key, whether it is
        // observed on the presentation model or on a sub-model.
        ASSERT_EQ(valuesOf(seen, name).size(), 1u) << name;
        EXPECT_EQ(valuesOf(seen, name).back(), kv::AnyValue(EntityViewModelsFactoryPtr(factory))) << name;
    }

    // Results that go away take their factory with them, and before anyone hears of the change.
    seen.clear();
    // Records, at the moment the session announces its results, whether a factory is still
    // present. The single false expected below means one announcement, with the factory already
    // gone.
    std::vector<bool> factoryBesideResults;
    auto resultsObservation = session->observe(DuplicatesDetectionSession::kResultsKey, kv::kObserveNew, [&](const kv::Change&) {
        factoryBesideResults.push_back(session->entityViewModelsFactory() != nullptr);
    });
    session->setResults(nullptr);
    EXPECT_EQ(factoryBesideResults, std::vector<bool>{false});
    for (const char* name : {"model results", "model factory", "sub-model results", "sub-model context", "sub-model scan rules",
                             "sub-model autoselection rules", "sub-model factory"}) {
        const auto values = valuesOf(seen, name);
        ASSERT_FALSE(values.empty()) << name << " was not told of the change inside the session";
        // With the results gone, the values that depend on them read as none, and the observers
        // are told so instead of keeping the old value.
        EXPECT_TRUE(values.back().isNone()) << name;
    }
    EXPECT_TRUE(valuesOf(seen, "sub-model state").empty()) << "the presenters' state did not change";
    EXPECT_FALSE(session->entityViewModelsFactory());
}

TEST_F(PresentationModelPaths, UnobservedDependentKeysRegisterNothingOnTheSession) {
    auto session = namedSession("A");
    const char* sessionKeys[] = {DuplicatesDetectionSession::kResultsKey, DuplicatesDetectionSession::kEntityViewModelsFactoryKey,
                                 "presentersState", DuplicatesDetectionSession::kLocalScanRulesKey,
                                 DuplicatesDetectionSession::kLocalAutoselectionRulesKey};
    // Sums the observers registered on the session over the five keys above, so a registration on
    // any one of them makes the total nonzero.
    const auto registeredOnSession = [&] {
        std::size_t count = 0;
        for (const char* key : sessionKeys) count += session->observationCount(key);
        return count;
    };

    std::vector<PresentationModelPtr> models;
    models.reserve(10'000);
    // All the models share one session, so even one registration per bound model would add up to
    // 10,000. They are made without the spy maker and leave the journal alone.
    for (int i = 0; i < 10'000; ++i) {
        models.push_back(PresentationModel::make({}));
        (void)models.back()->switchSession(session);
    }
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(registeredOnSession(), 0u);
    // Shows that the models really are bound, so the zero above does not come from attaches that
    // never ran.
    EXPECT_EQ(models.back()->inputModel()->duplicatesDetectionSession(), session);

    // One observer of a dependent key follows its path into the session, and takes it back with it.
    auto observation = models.front()->scanResultsModel()->observe(ProcessModel::kManagedObjectContextKey, kv::kObserveNew,
                                                                  [](const kv::Change&) {});
    // The context is reached through the session's results, so observing it on a sub-model puts
    // one observer on the results key.
    EXPECT_EQ(session->observationCount(DuplicatesDetectionSession::kResultsKey), 1u);
    observation.cancel();
    EXPECT_EQ(registeredOnSession(), 0u);
}

}  // namespace
