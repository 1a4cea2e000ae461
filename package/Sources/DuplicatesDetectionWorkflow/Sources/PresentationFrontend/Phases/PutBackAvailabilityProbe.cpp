/*
 * Asks a monitor on a background queue which removed items are accessible, and publishes the
 * answers on the main thread. probe() copies the URLs into private items, the monitor marks those
 * items, and publishIfLatest() drops answers that a newer probe has overtaken.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/Phases/PutBackAvailabilityProbe.h"

#include <cassert>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// A removed copy's places as they were when the probe started, and the monitor's answer.
class ProbedCleanedDuplicate final : public CleanedDuplicateItem {
public:
    ProbedCleanedDuplicate(std::optional<FileUrl> scanned, std::optional<FileUrl> preview)
        : scanned_(std::move(scanned)), preview_(std::move(preview)) {}

    std::optional<FileUrl> scannedURL() const override { return scanned_; }
    std::optional<FileUrl> previewItemURL() const override { return preview_; }
    void setDuplicateUrlsAccessible(bool accessible) override { accessible_ = accessible; }
    bool accessible() const { return accessible_; }

private:
    const std::optional<FileUrl> scanned_;
    const std::optional<FileUrl> preview_;
    // Stays false unless the monitor says otherwise, so an item it skips counts as not accessible.
    bool accessible_ = false;
};

}  // namespace

PutBackAvailabilityProbe::PutBackAvailabilityProbe(dispatch::ExecutorPtr queue, dispatch::ExecutionContext onMain)
    : queue_(std::move(queue)), onMain_(std::move(onMain)) {}

dispatch::Future<void> PutBackAvailabilityProbe::probe(std::shared_ptr<QNCleanedDuplicatesMonitor> monitor,
                                                       std::vector<DuplicateViewModelPtr> viewModels, Publish publish) {
    assert(dispatch::MainLoop::isMainThread());
    // Unlocked, as the counter is used only on the main thread. If probe 2 starts before probe 1
    // returns, the answers of 1 are dropped and both futures complete when 2 publishes.
    const auto generation = ++latestGeneration_;
    dispatch::Promise<void> published;
    pending_.push_back(published);

    std::vector<std::shared_ptr<ProbedCleanedDuplicate>> items;
    items.reserve(viewModels.size());
    for (const auto& viewModel : viewModels) {
        // URLs are read here, on the main thread, so the queue works on the copies and not on the
        // view models.
        items.push_back(std::make_shared<ProbedCleanedDuplicate>(scannedURLOfDuplicate(viewModel->model()), viewModel->previewItemURL()));
    }
    auto backToMain = onMain_.bind([this, generation, viewModels = std::move(viewModels), items, publish = std::move(publish)] {
        Answers answers;
        answers.reserve(viewModels.size());
        // Items were made in view-model order, so equal indexes belong together.
        for (std::size_t i = 0; i < viewModels.size(); ++i) answers.emplace_back(viewModels[i], items[i]->accessible());
        publishIfLatest(generation, answers, publish);
    });
    queue_->execute([monitor = std::move(monitor), items = std::move(items), backToMain = std::move(backToMain),
                     main = onMain_.executor()]() mutable {
        monitor->updateDuplicateUrlsAccessibility({items.begin(), items.end()});
        // Posted only after the monitor returns, so the main thread reads finished flags without a
        // lock.
        main->execute(std::move(backToMain));
    });
    return published.future();
}

void PutBackAvailabilityProbe::publishIfLatest(std::uint64_t generation, const Answers& answers, const Publish& publish) {
    // The overtaken probe's promise stays pending for the latest one to complete.
    if (generation != latestGeneration_) return;
    publish(answers);
    // Every pending probe is older than this one, or this one.
    auto done = std::move(pending_);
    // Emptied before any promise completes, so a probe started in response adds to a fresh list,
    // not to the one being walked.
    pending_.clear();
    for (auto& promise : done) promise.succeed();
}

}  // namespace quorin
