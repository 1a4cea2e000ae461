#pragma once
// One rule of the ignore list: whether the item is left out, how a container takes part in
// matching, which abbreviated paths inside an excluded location are still enumerated, and whether
// the rule is internal (made from name patterns, or marked so by the ignore list). Immutable.
//
// Archived as "QNExclusionRule" with "isIgnored", "membershipMode" (the mode's identifier),
// "pathsToEnumerate" and "isInternal". Decoding reads absent flags as false, an absent path list
// as empty, and a membership identifier that names no mode (or none at all) as transparent.
// JSON: an object with the same four members, read with the same fallbacks.

#include <memory>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ContainerMembershipMode.h"
#include "Tools/Sources/JSON.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class ExclusionRule;
using ExclusionRulePtr = std::shared_ptr<const ExclusionRule>;

class ExclusionRule final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "QNExclusionRule";
    static constexpr std::string_view jsonTypeName = "ExclusionRule";
    static constexpr const char* kIsIgnoredKey = "isIgnored";
    static constexpr const char* kMembershipModeKey = "membershipMode";
    static constexpr const char* kPathsToEnumerateKey = "pathsToEnumerate";
    static constexpr const char* kIsInternalKey = "isInternal";

    // A rule that leaves the item in: not ignored, regular, no paths.
    explicit ExclusionRule(bool isInternal);
    // An ignored rule with the given mode and paths.
    ExclusionRule(bool isInternal, ContainerMembershipMode membershipMode, std::vector<std::string> pathsToEnumerate);

    bool isIgnored() const { return isIgnored_; }
    ContainerMembershipMode membershipMode() const { return membershipMode_; }
    const std::vector<std::string>& pathsToEnumerate() const { return pathsToEnumerate_; }
    bool isInternal() const { return isInternal_; }

    friend bool operator==(const ExclusionRule& a, const ExclusionRule& b) {
        return a.isIgnored_ == b.isIgnored_ && a.membershipMode_ == b.membershipMode_ &&
               a.pathsToEnumerate_ == b.pathsToEnumerate_ && a.isInternal_ == b.isInternal_;
    }

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<ExclusionRule>> decode(archive::Decoder& decoder);

    Result<JSONObject> exportJSONObject() const;
    static Result<ExclusionRulePtr> importJSONObject(const JSONObject& object);

private:
    ExclusionRule(bool isIgnored, ContainerMembershipMode membershipMode, std::vector<std::string> pathsToEnumerate,
                  bool isInternal);

    bool isIgnored_;
    ContainerMembershipMode membershipMode_;
    std::vector<std::string> pathsToEnumerate_;
    bool isInternal_;
};

template <>
struct JSONCoding<ExclusionRulePtr> {
    static Result<Value> exportJSON(const ExclusionRulePtr& rule);
    static Result<ExclusionRulePtr> importJSON(const Value& json);
};

}  // namespace quorin
