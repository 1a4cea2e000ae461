/*
 * Creates the loading phase's single screen on demand and links the two. Each way of asking the
 * phase for its screen goes through madeLoadingScreen(), so all of them share one object whichever
 * is called first. The phase owns the screen, and the screen refers back only weakly.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/LoadingStatePhase.h"

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/DuplicatesDetectionWorkflowAccessibility.h"

namespace quorin {

LoadingStateScreen::LoadingStateScreen(Spec spec, std::weak_ptr<LoadingStatePhase> phase)
    : BaseDuplicatesDetectionScreen(std::move(spec)), phase_(std::move(phase)) {}

std::shared_ptr<BaseDuplicatesDetectionPhase> LoadingStateScreen::basePhase() const { return phase(); }

const kv::PropertyTable& LoadingStateScreen::table() {
    static const auto t = kv::PropertyTableBuilder<LoadingStateScreen>(&BaseDuplicatesDetectionScreen::table(), kRuntimeName).build();
    return t;
}

// A screen set beforehand through setLoadingScreen() is returned as it is. Setting null makes the
// next read create a new one.
const std::shared_ptr<LoadingStateScreen>& LoadingStatePhase::madeLoadingScreen() const {
    if (!loadingScreen_) {
        // The weak reference avoids an ownership cycle between phase and screen, which would keep
        // both alive.
        loadingScreen_ = std::make_shared<LoadingStateScreen>(spec(), weakSelf<LoadingStatePhase>());
    }
    return loadingScreen_;
}

const std::shared_ptr<LoadingStateScreen>& LoadingStatePhase::loadingScreen() { return madeLoadingScreen(); }

std::vector<BaseDuplicatesDetectionPhase::ScreenPtr> LoadingStatePhase::screens() const { return {madeLoadingScreen()}; }

BaseDuplicatesDetectionPhase::ScreenPtr LoadingStatePhase::currentScreen() const { return madeLoadingScreen(); }

const DuplicatesDetectionWorkflowModule::Accessibility::LoadingStatePhase& LoadingStatePhase::accessibility() const {
    return DuplicatesDetectionWorkflowModule::accessibility().loadingStatePhase();
}

// Built once, on the first call, and linked to the base class's table by address.
const kv::PropertyTable& LoadingStatePhase::table() {
    static const auto t = kv::PropertyTableBuilder<LoadingStatePhase>(&BaseDuplicatesDetectionPhase::table(), kRuntimeName).build();
    return t;
}

}  // namespace quorin
