#include <set>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontend.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "PreferencesWorkflow/Sources/Controller/PreferencesProvider.h"

namespace quorin {

namespace {

SmartSelectionRuleSuggestionResolution routerResolutionOfSuggestionAnswer(SmartSelectionRuleSuggestion::Resolution resolution) {
    switch (resolution) {
        case SmartSelectionRuleSuggestion::Resolution::accept: return SmartSelectionRuleSuggestionResolution::accept;
        case SmartSelectionRuleSuggestion::Resolution::decline: return SmartSelectionRuleSuggestionResolution::decline;
        case SmartSelectionRuleSuggestion::Resolution::ignore: break;
    }
    return SmartSelectionRuleSuggestionResolution::ignore;
}

}  // namespace

void PresentationFrontend::suggestSmartSelectionRule(const SmartSelectionRule& rule, const std::shared_ptr<QNEquivalence>& equivalence, Router&) {
    const auto session = duplicatesDetectionSession();
    // A review of the monitor's findings teaches nothing about the user's own choices.
    if (!session || session->spec()->duplicatesMonitorReviewSpec()) return;
    const auto suggestion = SmartSelectionRuleSuggestion::make(rule);
    activityLogViewModel()->addSuggestions({suggestion});

    const auto factory = presentationModel()->entityViewModelsFactory();
    const auto& resolver = factory ? factory->latestSmartRuleSuggestionResolver() : SmartRuleSuggestionResolver{};
    // Without a resolver nobody asks the user, and the suggestion stays pending in the log.
    SmartRuleSuggestionHandler followUp = resolver ? resolver(suggestion, equivalence) : SmartRuleSuggestionHandler{};

    // The log keeps the suggestion; held weakly here, so one never answered is not kept by its own
    // future. The group belongs to its store: a later answer does not keep it past the results.
    const std::weak_ptr<SmartSelectionRuleSuggestion> weakSuggestion = suggestion;
    const std::weak_ptr<QNEquivalence> weakGroup = equivalence;
    suggestion->future().onSuccess(executor(), [this, rule, weakGroup, weakSuggestion, followUp = std::move(followUp)](
                                                   const SmartSelectionRuleSuggestion::Decision& decision) {
        router()->didResolveSuggestionOfSmartSelectionRule(rule, routerResolutionOfSuggestionAnswer(decision.resolution), decision.isPermanent);
        if (const auto answered = weakSuggestion.lock(); answered && followUp) followUp(answered);
        if (decision.resolution != SmartSelectionRuleSuggestion::Resolution::accept) return;
        std::set<std::shared_ptr<QNEquivalence>> noticedIn;
        if (auto group = weakGroup.lock()) noticedIn.insert(std::move(group));
        scanResultsPhase()->rerunAutoselectWithAdditionalEquivalencesToRerunAutoselectOn(noticedIn);
    });
}

void PresentationFrontend::updateSmartSelectionRuleCounters(const SmartSelectionRuleCounters& counters, Router&) {
    activityLogViewModel()->setSmartSelectionRuleCounters(counters);
}

void PresentationFrontend::didResolveSuggestionOfSmartSelectionRule(const SmartSelectionRule& rule, SmartSelectionRuleSuggestionResolution resolution,
                                                                    bool isPermanent, Router&) {
    if (resolution == SmartSelectionRuleSuggestionResolution::ignore) return;
    const auto info = std::make_shared<SmartSelectionRuleInfo>(rule, resolution == SmartSelectionRuleSuggestionResolution::accept);
    // Without results only the results' share is skipped: a permanent answer is the user's for every scan.
    if (const auto session = duplicatesDetectionSession()) session->addSmartSelectionRuleInfo(info);
    if (!isPermanent) return;
    if (const auto preferences = preferencesProvider()) preferences->addSmartSelectionRuleInfo(*info);
}

}  // namespace quorin
