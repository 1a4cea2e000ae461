#pragma once
// One smart-selection rule of the user's list with its enabled flag. Immutable; "isEnabled",
// "supportsExactEquivalences", "supportsSimilarEquivalences", "suggestionQuestion" and
// "description" are readable by key. Two infos are equal when their rules are (the flag is not
// compared).
//
// Archived as "SmartSelectionRuleInfo" with "data" (the rule's JSON object as compact JSON text)
// and "isEnabled" (absent: false). JSON: the rule's members plus "isEnabled" (absent: true).

#include <cstdint>
#include <memory>
#include <vector>

#include "FileModel/Sources/Preferences/SmartSelectionRule.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/kv/Object.h"

namespace quorin {

using SmartSelectionRuleInfoPtr = std::shared_ptr<SmartSelectionRuleInfo>;

class SmartSelectionRuleInfo final : public kv::Object, public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "SmartSelectionRuleInfo";
    static constexpr std::string_view jsonTypeName = "SmartSelectionRuleInfo";
    static constexpr const char* kDataKey = "data";
    static constexpr const char* kIsEnabledKey = "isEnabled";

    SmartSelectionRuleInfo(SmartSelectionRule backingObject, bool isEnabled)
        : backingObject_(std::move(backingObject)), isEnabled_(isEnabled) {}

    const SmartSelectionRule& backingObject() const { return backingObject_; }
    bool isEnabled() const { return isEnabled_; }
    bool supportsExactEquivalences() const { return backingObject_.supportsExactEquivalences(); }
    bool supportsSimilarEquivalences() const { return backingObject_.supportsSimilarEquivalences(); }
    std::optional<std::string> suggestionQuestion() const { return backingObject_.suggestionQuestion(); }
    std::string description() const override { return backingObject_.description(); }

    // A new info with the same rule and flag.
    SmartSelectionRuleInfoPtr copy() const { return std::make_shared<SmartSelectionRuleInfo>(backingObject_, isEnabled_); }

    // The rule's JSON object as compact JSON text.
    static Result<archive::Bytes> dataFromRule(const SmartSelectionRule& rule);
    // Fails when the data is no JSON or the JSON is no rule.
    static Result<SmartSelectionRule> ruleFromData(const archive::Bytes& data);

    friend bool operator==(const SmartSelectionRuleInfo& a, const SmartSelectionRuleInfo& b) {
        return a.backingObject_ == b.backingObject_;
    }

    const kv::PropertyTable& propertyTable() const override;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails when "data" is absent or holds no rule.
    static Result<std::shared_ptr<SmartSelectionRuleInfo>> decode(archive::Decoder& decoder);

    Result<Value> exportJSON() const;
    // Fails with initializationFailedWithWrongValueType for the key "root" unless the JSON is an
    // object holding a rule, and for the key "isEnabled" when that member is no Boolean.
    static Result<SmartSelectionRuleInfoPtr> importJSON(const Value& json);

private:
    SmartSelectionRule backingObject_;
    bool isEnabled_;
};

template <>
struct JSONCoding<SmartSelectionRuleInfoPtr> {
    static Result<Value> exportJSON(const SmartSelectionRuleInfoPtr& info);
    static Result<SmartSelectionRuleInfoPtr> importJSON(const Value& json) { return SmartSelectionRuleInfo::importJSON(json); }
};

}  // namespace quorin
