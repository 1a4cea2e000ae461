#pragma once
// The phase shown while a saved session is restored and the workflow's stores load. Its one screen
// keeps the window in its loading state and still lets the user add scan locations.

#include <memory>
#include <string>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/BaseDuplicatesDetectionScreen.h"

namespace quorin {

class LoadingStatePhase;

class LoadingStateScreen final : public BaseDuplicatesDetectionScreen {
public:
    static constexpr const char* kRuntimeName = "QNLoadingStateScreen";
    static constexpr const char* kName = "Loading State";

    LoadingStateScreen(Spec spec, std::weak_ptr<LoadingStatePhase> phase);

    std::shared_ptr<LoadingStatePhase> phase() const { return phase_.lock(); }
    std::shared_ptr<BaseDuplicatesDetectionPhase> basePhase() const override;
    std::string name() const override { return kName; }

    RouterValidationResult validationOfAddScanLocations() const override { return RouterValidationResult::enabled; }
    std::vector<FileUrl> acceptableURLsFromScanLocationURLs(const std::vector<FileUrl>& urls, bool allowsUnreadable,
                                                            Router& router) const override {
        return acceptableURLsWhileAddingIsEnabled(urls, allowsUnreadable, router);
    }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    std::weak_ptr<LoadingStatePhase> phase_;
};

class LoadingStatePhase final : public BaseDuplicatesDetectionPhase {
public:
    static constexpr const char* kRuntimeName = "QNLoadingStatePhase";

    using BaseDuplicatesDetectionPhase::BaseDuplicatesDetectionPhase;

    // Made on first use with this phase and a copy of its spec; the same screen from then on.
    const std::shared_ptr<LoadingStateScreen>& loadingScreen();
    void setLoadingScreen(std::shared_ptr<LoadingStateScreen> screen) { loadingScreen_ = std::move(screen); }

    std::vector<ScreenPtr> screens() const override;
    ScreenPtr currentScreen() const override;
    const Accessibility::LoadingStatePhase& accessibility() const;
    const Accessibility::BasePhase& baseAccessibility() const override { return accessibility(); }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    // Lazily made by loadingScreen(), also from the const readers.
    mutable std::shared_ptr<LoadingStateScreen> loadingScreen_;
    const std::shared_ptr<LoadingStateScreen>& madeLoadingScreen() const;
};

}  // namespace quorin
