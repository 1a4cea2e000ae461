#pragma once
// Fixtures of the entity view model tests: stand-ins of the group view model and of the factory
// that record what a copy's view model asks of them, and a services locator with mixed preferences.

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModelInterface.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ShorthandPathBuilder.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"

namespace entityviewmodeltest {

using namespace quorin;

// A group view model: a selection change becomes the group's manual configuration, as the real one
// makes it; the warning detection runs what the test gives it.
class FakeGroupViewModel final : public EquivalenceViewModelInterface {
public:
    explicit FakeGroupViewModel(std::shared_ptr<QNEquivalence> group) : group_(std::move(group)) {}

    bool hasModel() const override { return modelPresent; }
    void manuallySetSelected(bool selected, bool isUndoEnabled, DuplicateViewModel& duplicate) override {
        selections.push_back({selected, isUndoEnabled});
        auto model = duplicate.model();
        if (!model || !group_) return;
        SelectionConfiguration::IdentifierSet chosen;
        for (const auto& member : group_->duplicates()) {
            const bool isIt = member->identifier() == model->identifier();
            if (isIt ? selected : member->selected()) chosen.insert(member->identifier());
        }
        group_->setCurrentSelectionConfiguration(
            std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, group_->duplicates().front()->identifier(), chosen));
    }
    void detectWarnings() override {
        ++detections;
        if (onDetect) onDetect();
    }
    bool allowsSelectAllWithinFolder() const override { return allowsSelectAll; }
    std::shared_ptr<const ShorthandPathBuilder> shorthandPathBuilder() override { return builder; }

    bool modelPresent = true;
    int detections = 0;
    std::function<void()> onDetect;
    bool allowsSelectAll = false;
    std::shared_ptr<const ShorthandPathBuilder> builder;
    std::vector<std::pair<bool, bool>> selections;  // flag, undo enabled

private:
    std::shared_ptr<QNEquivalence> group_;
};

// The factory: one group view model per group, made on first request (the factory keeps it).
class FakeFactory final : public QNDuplicateViewModelDelegate {
public:
    std::shared_ptr<EquivalenceViewModelInterface> eqivalenceViewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence,
                                                                                     DuplicateViewModel&) override {
        ++groupRequests;
        if (!answersGroups) return nullptr;
        auto& found = groups[equivalence.get()];
        if (!found) found = std::make_shared<FakeGroupViewModel>(equivalence);
        return found;
    }
    void populateSmartRuleSuggestionResolver(const SmartRuleSuggestionResolver& resolver, DuplicateViewModel&) override {
        events.push_back(resolver ? "resolver" : "no resolver");
    }
    void putBackWithDuplicateViewModel(DuplicateViewModel& viewModel) override { putBacks.push_back(&viewModel); }

    bool answersGroups = true;
    int groupRequests = 0;
    std::map<const QNEquivalence*, std::shared_ptr<FakeGroupViewModel>> groups;
    std::vector<std::string> events;
    std::vector<DuplicateViewModel*> putBacks;
};

class LocatorWithMixedPreferences : public QNDuplicatesDetectionWorkflowServicesLocator {
public:
    std::shared_ptr<PreferencesProvider> preferencesProvider() const override { return nullptr; }
    PreferencesPtr extendedPreferences() const override { return nullptr; }
    std::shared_ptr<MixedPreferences> mixedPreferences() const override { return preferences; }
    bool developerMode() const override { return false; }
    std::shared_ptr<AnalyticsTracker> analyticsTracker() const override { return nullptr; }
    std::shared_ptr<const QNDirectoriesProvider> directoriesProvider() const override { return nullptr; }

    std::shared_ptr<MixedPreferences> preferences = MixedPreferences::make();
};

// Every notice of `keys` on `object`, as "will key" and "did key", in the order sent.
class NoticeLog {
public:
    NoticeLog(kv::Object& object, const std::vector<std::string>& keys) {
        for (const auto& key : keys) {
            subscriptions_.push_back(object.observe(key, kv::kObservePrior, [this, key](const kv::Change& change) {
                entries.push_back((change.isPrior ? "will " : "did ") + key);
            }));
        }
    }
    std::vector<std::string> entries;

private:
    std::vector<kv::Subscription> subscriptions_;
};

}  // namespace entityviewmodeltest
