/*
 * Lets code that reads a frontend by key run without the real workflow behind it. The frontend is
 * a set of plain members published through a property table, and a test changes them with set(),
 * which goes by key; assigning a member directly bypasses that path. The sound engine replaces
 * playing with a list that the test reads afterwards.
 */
#pragma once
// Stand-ins shared by the detection window's tests: a frontend that holds just what the window and
// its content read (each key settable, announced on change), and a sound engine that records what
// it is asked to play.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/DuplicatesStatistician.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"
#include "SpecificTools/Sources/Sounds/SoundEngine.h"
#include "platform/kv/Object.h"
#include "platform/kv/PropertyTable.h"
#include "platform/undo/UndoManager.h"

namespace quorin::detectiontest {

// The members start out null or false, so a test sets just the ones its case depends on.
class FrontendStandIn final : public kv::Object {
public:
    // Built on the first call and shared by all instances, since it holds pointers to members and
    // no values. A new property needs both a member and a line here; the key may differ from the
    // member's name, as presentedScreen does from presented.
    static const kv::PropertyTable& table() {
        static const auto t = kv::PropertyTableBuilder<FrontendStandIn>()
                                  .stored("presentedScreen", &FrontendStandIn::presented)
                                  .stored("preparingContent", &FrontendStandIn::preparingContent)
                                  .stored("diagramStatistician", &FrontendStandIn::diagramStatistician)
                                  .stored("undoManager", &FrontendStandIn::undoManager)
                                  .stored("currentPhase", &FrontendStandIn::currentPhase)
                                  .stored("cleanResultsPhase", &FrontendStandIn::cleanResultsPhase)
                                  .stored("preferencesProvider", &FrontendStandIn::preferencesProvider)
                                  .stored("loadingStatePhase", &FrontendStandIn::loadingStatePhase)
                                  .stored("router", &FrontendStandIn::router)
                                  .stored("scanResultsPhase", &FrontendStandIn::scanResultsPhase)
                                  .stored("active", &FrontendStandIn::active)
                                  .build();
        return t;
    }
    const kv::PropertyTable& propertyTable() const override { return table(); }
    template <typename T>
    void set(const char* key, T value) {
        // A refused key or value fails the test, but the assert returns from set() only and the
        // caller runs on. T is deduced from the argument, so a pointer to a derived type is
        // wrapped as that type and not as the member's.
        ASSERT_TRUE(setValueForKey(key, kv::AnyValue(std::move(value))).ok()) << key;
    }

    std::shared_ptr<BaseDuplicatesDetectionScreen> presented;
    bool preparingContent = false;
    DuplicatesStatisticianPtr diagramStatistician;
    // Not owned: the undo manager has to outlive its use through this frontend.
    undo::UndoManager* undoManager = nullptr;
    std::shared_ptr<kv::Object> currentPhase;
    std::shared_ptr<kv::Object> cleanResultsPhase;
    std::shared_ptr<PreferencesProvider> preferencesProvider;
    std::shared_ptr<LoadingStatePhase> loadingStatePhase;
    std::shared_ptr<DuplicatesDetectionRouter> router;
    std::shared_ptr<kv::Object> scanResultsPhase;
    bool active = false;
};

class RecordingSoundEngine final : public SoundEngine {
public:
    RecordingSoundEngine() : SoundEngine(nullptr) {}
    // Replaces the base's playing, so sounds are kept in the order of the calls, repeats included.
    void play(Sound sound) override { played.push_back(sound); }
    std::vector<Sound> played;
};

}  // namespace quorin::detectiontest
