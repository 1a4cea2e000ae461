/*
 * Carries one answer from a one-shot promise to the stored decision and its display text. The
 * factory subscribes the suggestion to its own future; when accept, decline or ignore completes
 * the promise, the handler runs in the main executor's context and calls setDecision, which
 * rebuilds the text. Decisions can also be set or edited directly, which refreshes the text but
 * leaves the promise as it was.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/SmartSelectionRuleSuggestion.h"

#include <array>
#include <utility>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

using SuggestionResolution = SmartSelectionRuleSuggestion::Resolution;

constexpr std::array<std::pair<SuggestionResolution, std::string_view>, 3> kResolutionRawValues{{
    {SuggestionResolution::accept, "accept"},
    {SuggestionResolution::decline, "decline"},
    {SuggestionResolution::ignore, "ignore"},
}};

}  // namespace

std::string_view SmartSelectionRuleSuggestion::rawValue(Resolution resolution) {
    for (const auto& [candidate, raw] : kResolutionRawValues) {
        if (candidate == resolution) return raw;
    }
    // Reached for a value outside the three enumerators; the caller gets an empty view.
    return {};
}

std::optional<SmartSelectionRuleSuggestion::Resolution> SmartSelectionRuleSuggestion::resolutionFromRawValue(std::string_view rawValue) {
    for (const auto& [resolution, raw] : kResolutionRawValues) {
        if (raw == rawValue) return resolution;
    }
    return std::nullopt;
}

// accept(true) reads "accept permanent"; ignore() passes false for permanence and so takes the
// other suffix.
std::string SmartSelectionRuleSuggestion::resolutionText(const std::optional<Decision>& decision) {
    if (!decision) return "Pending\u2026";
    return std::string(rawValue(decision->resolution)) + (decision->isPermanent ? " permanent" : " temporaty");
}

// The handler cannot be subscribed here: weak_from_this() is empty until a shared_ptr owns the
// object, which is why make() does it afterwards.
SmartSelectionRuleSuggestion::SmartSelectionRuleSuggestion(SmartSelectionRule rule) : rule_(std::move(rule)) {
    setResolutionString(resolutionText(std::nullopt));
}

std::shared_ptr<SmartSelectionRuleSuggestion> SmartSelectionRuleSuggestion::make(SmartSelectionRule rule) {
    std::shared_ptr<SmartSelectionRuleSuggestion> suggestion(new SmartSelectionRuleSuggestion(std::move(rule)));
    // The handler takes a raw pointer because a shared one, held through the suggestion's own
    // promise, would keep the suggestion alive while unanswered. The execution context's owner and
    // release pool are what bound the pointer's use.
    auto* answered = suggestion.get();
    suggestion->future().onSuccess(suggestion->executionContext(), [answered](const Decision& decision) {
        answered->setDecision(decision);
    });
    return suggestion;
}

dispatch::ExecutionContext SmartSelectionRuleSuggestion::executionContext() const {
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), releasePool_);
}

const kv::PropertyTable& SmartSelectionRuleSuggestion::propertyTable() const {
    using S = SmartSelectionRuleSuggestion;
    // Built once and shared by all suggestions. The question and rule text have no setter, as both
    // derive from a rule that is never reassigned.
    static const auto table = kv::PropertyTableBuilder<S>()
                                  .computed<std::optional<std::string>>(kResolutionStringKey, &S::resolutionString, &S::setResolutionString)
                                  .computed<std::optional<std::string>>(kSuggestionQuestionKey, &S::suggestionQuestion)
                                  .computed<std::string>(kRuleStringKey, &S::ruleString)
                                  .build();
    return table;
}

void SmartSelectionRuleSuggestion::setDecision(std::optional<Decision> decision) {
    decision_ = decision;
    updateDescisionString();
}

// `modify` edits the stored decision in place and may clear it, which brings the pending text
// back. It must be callable, and the text is rebuilt after it returns.
void SmartSelectionRuleSuggestion::modifyDecision(const std::function<void(std::optional<Decision>&)>& modify) {
    modify(decision_);
    updateDescisionString();
}

void SmartSelectionRuleSuggestion::updateDescisionString() { setResolutionString(resolutionText(decision_)); }

void SmartSelectionRuleSuggestion::setResolutionString(std::optional<std::string> text) {
    assign(kResolutionStringKey, resolutionString_, std::move(text));
}

}  // namespace quorin
