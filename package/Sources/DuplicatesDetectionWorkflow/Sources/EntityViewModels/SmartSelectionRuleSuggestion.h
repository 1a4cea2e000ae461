#pragma once
// One smart-selection rule offered to the user while it waits for the answer, and the record of
// that answer afterwards (shown in the activity log). The answer completes a one-shot promise: the
// first of accept, decline and ignore counts, later ones change nothing. The suggestion's own
// handler, on the main queue and bound to the suggestion's release pool, stores the answer in
// `decision`, which sets `resolutionString`: "Pending…" without an answer, else the resolution's
// raw value, one space and "permanent" or "temporaty" (the activity log's established spelling).
//
// Observers of the answer take it from `future()`. Dropping a suggestion drains its pool, so its
// own handler no longer runs; a suggestion dropped unanswered cancels its future.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FileModel/Sources/Preferences/SmartSelectionRule.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/Future.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/kv/Object.h"

namespace quorin {

class SmartSelectionRuleSuggestion final : public kv::Object, public std::enable_shared_from_this<SmartSelectionRuleSuggestion> {
public:
    static constexpr const char* kRuntimeName = "SmartSelectionRuleSuggestion";
    static constexpr const char* kResolutionStringKey = "resolutionString";
    static constexpr const char* kSuggestionQuestionKey = "suggestionQuestion";
    static constexpr const char* kRuleStringKey = "ruleString";

    enum class Resolution { accept, decline, ignore };
    // "accept", "decline", "ignore".
    static std::string_view rawValue(Resolution resolution);
    // Exactly one of the three raw values, letter case included; none for any other text.
    static std::optional<Resolution> resolutionFromRawValue(std::string_view rawValue);

    struct Decision {
        Resolution resolution;
        bool isPermanent;
        friend bool operator==(const Decision&, const Decision&) = default;
    };
    // The text of an answer, or "Pending…" for none.
    static std::string resolutionText(const std::optional<Decision>& decision);

    // Pending, with its own handler of the answer subscribed.
    static std::shared_ptr<SmartSelectionRuleSuggestion> make(SmartSelectionRule rule);
    ~SmartSelectionRuleSuggestion() override = default;

    const kv::PropertyTable& propertyTable() const override;

    const SmartSelectionRule& rule() const { return rule_; }
    // The rule's question; none for a rule that is never proposed.
    std::optional<std::string> suggestionQuestion() const { return rule_.suggestionQuestion(); }
    std::string ruleString() const { return rule_.analyticsIdentifier(); }

    dispatch::Future<Decision> future() const { return promise_.future(); }
    // The main queue, bound to the suggestion's lifetime and release pool.
    dispatch::ExecutionContext executionContext() const;

    void accept(bool isPermanent) { promise_.succeed(Decision{Resolution::accept, isPermanent}); }
    void decline(bool isPermanent) { promise_.succeed(Decision{Resolution::decline, isPermanent}); }
    void ignore() { promise_.succeed(Decision{Resolution::ignore, false}); }

    const std::optional<Decision>& decision() const { return decision_; }
    // Each of these also sets `resolutionString` from the new decision; neither completes the promise.
    void setDecision(std::optional<Decision> decision);
    void modifyDecision(const std::function<void(std::optional<Decision>&)>& modify);
    void updateDescisionString();

    const std::optional<std::string>& resolutionString() const { return resolutionString_; }
    void setResolutionString(std::optional<std::string> text);

private:
    explicit SmartSelectionRuleSuggestion(SmartSelectionRule rule);

    SmartSelectionRule rule_;
    dispatch::ReleasePool releasePool_;
    std::optional<Decision> decision_;
    std::optional<std::string> resolutionString_;
    dispatch::Promise<Decision> promise_;
};

using SmartSelectionRuleSuggestionPtr = std::shared_ptr<SmartSelectionRuleSuggestion>;

}  // namespace quorin
