/*
 * Converts a smart selection rule and its enabled flag to and from archives and JSON, and offers
 * them as properties readable by key. The archive path nests the formats: the rule becomes JSON
 * text, whose bytes are stored as one data item beside a separate Boolean. The JSON path instead
 * puts the flag into the rule's own object. Failures come back in a Result, and an info is built
 * only once both parts have been read.
 */
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"

#include "platform/archive/Encoder.h"

namespace quorin {

Result<archive::Bytes> SmartSelectionRuleInfo::dataFromRule(const SmartSelectionRule& rule) {
    auto object = rule.exportJSONObject();
    if (!object) return object.error();
    const auto text = object->dump();
    return archive::Bytes(text.begin(), text.end());
}

Result<SmartSelectionRule> SmartSelectionRuleInfo::ruleFromData(const archive::Bytes& data) {
    auto json = Value::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!json) return json.error();
    return quorin::importJSON<SmartSelectionRule>(*json);
}

const kv::PropertyTable& SmartSelectionRuleInfo::propertyTable() const {
    using Info = SmartSelectionRuleInfo;
    // Built on the first call and then shared by all instances; that works because the lambdas
    // capture nothing and take the instance as an argument.
    static const auto table =
        kv::PropertyTableBuilder<Info>()
            .computed<bool>("isEnabled", [](const Info& i) { return i.isEnabled(); })
            .computed<bool>("supportsExactEquivalences", [](const Info& i) { return i.supportsExactEquivalences(); })
            .computed<bool>("supportsSimilarEquivalences", [](const Info& i) { return i.supportsSimilarEquivalences(); })
            .computed<std::optional<std::string>>("suggestionQuestion", [](const Info& i) { return i.suggestionQuestion(); })
            .computed<std::string>("description", [](const Info& i) { return i.description(); })
            .build();
    return table;
}

Result<void> SmartSelectionRuleInfo::encode(archive::Encoder& encoder) const {
    // The rule is converted before the first write, so a rule that cannot be exported leaves the
    // encoder untouched.
    auto data = dataFromRule(backingObject_);
    if (!data) return data.error();
    encoder.encodeData(kDataKey, *data);
    encoder.encodeBool(kIsEnabledKey, isEnabled_);
    return {};
}

Result<std::shared_ptr<SmartSelectionRuleInfo>> SmartSelectionRuleInfo::decode(archive::Decoder& decoder) {
    auto data = decoder.decodeData(kDataKey);
    if (!data) return data.error();
    // Two layers are tested: the Result above for a failed read, the optional here for a key that
    // is absent.
    if (!*data) return archive::archiveError(archive::kMissingValue, "SmartSelectionRuleInfo has no \"data\"");
    auto rule = ruleFromData(**data);
    if (!rule) return rule.error();
    auto isEnabled = decoder.decodeBool(kIsEnabledKey);
    if (!isEnabled) return isEnabled.error();
    return std::make_shared<SmartSelectionRuleInfo>(std::move(*rule), *isEnabled);
}

Result<Value> SmartSelectionRuleInfo::exportJSON() const {
    auto object = backingObject_.exportJSONObject();
    if (!object) return object.error();
    object->set(kIsEnabledKey, isEnabled_);
    return static_cast<const Value&>(*object);
}

Result<SmartSelectionRuleInfoPtr> SmartSelectionRuleInfo::importJSON(const Value& json) {
    auto rule = quorin::importJSON<SmartSelectionRule>(json);
    // The rule's own error is dropped here and replaced by a wrong-type error for the whole value,
    // unlike in decode, which passes it on.
    if (!rule) return JSONError::initializationFailedWithWrongValueType(jsonTypeName, "root", json);
    auto isEnabled = maybeImportValue<SmartSelectionRuleInfo, bool>(*JSONObject::from(json), kIsEnabledKey);
    if (!isEnabled) return isEnabled.error();
    return std::make_shared<SmartSelectionRuleInfo>(std::move(*rule), isEnabled->value_or(true));
}

Result<Value> JSONCoding<SmartSelectionRuleInfoPtr>::exportJSON(const SmartSelectionRuleInfoPtr& info) {
    if (!info) return JSONError::exportFailed("No smart selection rule info to export");
    return info->exportJSON();
}

}  // namespace quorin
