/*
 * Builds exclusion rules and carries them to and from archives and JSON. The public constructors
 * and both readers end in the one private constructor that sets all four fields. Both writers
 * store the mode as its identifier, and both readers pass it through modeFromStoredId, so the two
 * forms share one fallback.
 */
#include "FileModel/Sources/Preferences/ExclusionRule.h"

#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// "Regular" gives regular, while "regular", an unknown text and a missing identifier all give
// transparent. This differs from containerMembershipModeId, which falls back to "Regular".
ContainerMembershipMode modeFromStoredId(const std::optional<std::string>& id) {
    return id ? containerMembershipModeFromId(*id).value_or(ContainerMembershipMode::transparent)
              : ContainerMembershipMode::transparent;
}

}  // namespace

// The private constructor takes isIgnored first and isInternal last, whereas in the public ones
// the leading bool is isInternal. Keep the two apart when adding a call, because the compiler
// accepts either bool in either place.
ExclusionRule::ExclusionRule(bool isInternal) : ExclusionRule(false, ContainerMembershipMode::regular, {}, isInternal) {}

ExclusionRule::ExclusionRule(bool isInternal, ContainerMembershipMode membershipMode, std::vector<std::string> pathsToEnumerate)
    : ExclusionRule(true, membershipMode, std::move(pathsToEnumerate), isInternal) {}

ExclusionRule::ExclusionRule(bool isIgnored, ContainerMembershipMode membershipMode, std::vector<std::string> pathsToEnumerate,
                             bool isInternal)
    : isIgnored_(isIgnored),
      membershipMode_(membershipMode),
      pathsToEnumerate_(std::move(pathsToEnumerate)),
      isInternal_(isInternal) {}

Result<void> ExclusionRule::encode(archive::Encoder& encoder) const {
    encoder.encodeBool(kIsIgnoredKey, isIgnored_);
    encoder.encodeString(kMembershipModeKey, std::string(containerMembershipModeId(membershipMode_)));
    encodeStringArray(encoder, pathsToEnumerate_, kPathsToEnumerateKey);
    encoder.encodeBool(kIsInternalKey, isInternal_);
    return {};
}

// The first read that fails ends the decoding with its error, so no partly filled rule is
// returned. A missing mode or path list is no failure and is replaced when the rule is built.
Result<std::shared_ptr<ExclusionRule>> ExclusionRule::decode(archive::Decoder& decoder) {
    auto isIgnored = decoder.decodeBool(kIsIgnoredKey);
    if (!isIgnored) return isIgnored.error();
    auto mode = decoder.decodeString(kMembershipModeKey);
    if (!mode) return mode.error();
    auto paths = decodeOptionalStringArray(decoder, kPathsToEnumerateKey);
    if (!paths) return paths.error();
    auto isInternal = decoder.decodeBool(kIsInternalKey);
    if (!isInternal) return isInternal.error();
    // Uses new because std::make_shared cannot reach the private constructor.
    return std::shared_ptr<ExclusionRule>(
        new ExclusionRule(*isIgnored, modeFromStoredId(*mode), paths->value_or(std::vector<std::string>()), *isInternal));
}

// All four members are written even when they hold fallback values; a rule without paths gets an
// empty array.
Result<JSONObject> ExclusionRule::exportJSONObject() const {
    auto paths = Value::array();
    for (const auto& path : pathsToEnumerate_) paths.append(Value(path));
    JSONObject object;
    object.set(kIsIgnoredKey, isIgnored_)
        .set(kMembershipModeKey, std::string(containerMembershipModeId(membershipMode_)))
        .set(kPathsToEnumerateKey, std::move(paths))
        .set(kIsInternalKey, isInternal_);
    return object;
}

// Each member is read as an optional, which keeps an absent one apart from one whose reading
// failed: the first gets a fallback, the second ends the import with its error. An empty object
// thus gives a rule that is not ignored, is transparent, has no paths and is not internal.
Result<ExclusionRulePtr> ExclusionRule::importJSONObject(const JSONObject& object) {
    auto isIgnored = maybeImportValue<ExclusionRule, bool>(object, kIsIgnoredKey);
    if (!isIgnored) return isIgnored.error();
    auto mode = maybeImportValue<ExclusionRule, std::string>(object, kMembershipModeKey);
    if (!mode) return mode.error();
    auto paths = maybeImportValue<ExclusionRule, std::vector<std::string>>(object, kPathsToEnumerateKey);
    if (!paths) return paths.error();
    auto isInternal = maybeImportValue<ExclusionRule, bool>(object, kIsInternalKey);
    if (!isInternal) return isInternal.error();
    return ExclusionRulePtr(new ExclusionRule(isIgnored->value_or(false), modeFromStoredId(*mode),
                                              paths->value_or(std::vector<std::string>()), isInternal->value_or(false)));
}

// A null pointer is an export error and is not written as a JSON null.
Result<Value> JSONCoding<ExclusionRulePtr>::exportJSON(const ExclusionRulePtr& rule) {
    if (!rule) return JSONError::exportFailed("No exclusion rule to export");
    auto object = rule->exportJSONObject();
    if (!object) return object.error();
    return static_cast<const Value&>(*object);
}

// JSON that is not an object is refused here, before any member is read.
Result<ExclusionRulePtr> JSONCoding<ExclusionRulePtr>::importJSON(const Value& json) {
    auto object = JSONObject::from(json);
    if (!object) return JSONError::mustBeJSONObject(json);
    return ExclusionRule::importJSONObject(*object);
}

}  // namespace quorin
