/*
 * Ties the two exclusion-rule maps into the settings machinery and turns the path map into lists
 * of full paths for a scan. The property table and the metainfo list both extend those of
 * ScanRules and name the same two keys, so a key is changed in both places together. Each metainfo
 * entry made here carries two transformers, one between the map and an archive dictionary and one
 * between the map and JSON. The path lists are worked out afresh on each call from the map as it
 * stands, so they follow later changes of the rules.
 */
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "Tools/Sources/JSONValueTransformers.h"
#include "platform/archive/Item.h"

namespace quorin {

namespace {

using ExclusionRules = ExtendedScanRules::ExclusionRules;

// Archives hold the maps as dictionaries of rule objects, which JSON cannot carry.
class ExclusionRulesArchiveTransformer final : public kv::ValueTransformer {
public:
    // A value of another type gives an empty value. Null rules are skipped, so a map {a: rule, b:
    // null} is archived with the key a alone.
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override {
        const auto* rules = value.get<ExclusionRules>();
        if (!rules) return {};
        archive::ItemDictionary dictionary;
        for (const auto& [key, rule] : *rules) {
            if (rule) dictionary.emplace(key, archive::Item(archive::CodablePtr(rule)));
        }
        return archive::Item(std::move(dictionary));
    }
    kv::AnyValue reverseTransformedValue(const kv::AnyValue& value) const override {
        // An empty dictionary reads back as an empty JSON object.
        if (const auto* json = value.get<Value>()) {
            return json->isObject() && json->size() == 0 ? kv::AnyValue(ExclusionRules()) : kv::AnyValue();
        }
        const auto* dictionary = value.get<archive::ItemDictionary>();
        if (!dictionary) return {};
        ExclusionRules rules;
        for (const auto& [key, item] : *dictionary) {
            const auto* object = item.get<archive::CodablePtr>();
            auto rule = object ? std::dynamic_pointer_cast<const ExclusionRule>(*object) : nullptr;
            // One item that is not an exclusion rule rejects the whole dictionary, so a damaged
            // archive does not pass for a shorter ignore list.
            if (!rule) return {};
            rules.emplace(key, std::move(rule));
        }
        return rules;
    }
};

PropertyMetainfo mapEntry(const char* name) {
    ValueClass dictionary{"NSDictionary", [](const kv::AnyValue& v) { return v.get<ExclusionRules>() != nullptr; }};
    // Admits the rule objects inside the dictionary when it is decoded; no value has this class itself.
    ValueClass elements{ExclusionRule::kArchiveClassName, [](const kv::AnyValue&) { return false; }};
    return PropertyMetainfo(
        name, std::vector<ValueClass>{std::move(dictionary), std::move(elements)}, ExclusionRules(),
        loggedReverse(name, "a dictionary of exclusion rules", std::make_shared<ExclusionRulesArchiveTransformer>()),
        loggedReverse(name, "a dictionary of exclusion rules",
                      std::make_shared<TZDictionaryToJSONTransformer<ExclusionRulePtr>>()));
}

}  // namespace

const kv::PropertyTable& ExtendedScanRules::table() {
    static const auto t = kv::PropertyTableBuilder<ExtendedScanRules>(&ScanRules::table())
                              .stored("exclusionRulesByPathExtension", &ExtendedScanRules::exclusionRulesByPathExtension_)
                              .stored("exclusionRulesByPath", &ExtendedScanRules::exclusionRulesByPath_)
                              .build();
    return t;
}

const std::vector<PropertyMetainfo>& ExtendedScanRules::metainfos() {
    static const auto list = [] {
        // A copy of the parent's list: adding to it leaves the entries of ScanRules as they are.
        auto entries = ScanRules::metainfos();
        entries.push_back(mapEntry("exclusionRulesByPathExtension"));
        entries.push_back(mapEntry("exclusionRulesByPath"));
        return entries;
    }();
    return list;
}

ExtendedScanRules::IgnoredAndWhitelistedPaths ExtendedScanRules::ignoredAndWhitelistedPaths(const TZURLResolver& resolver) const {
    IgnoredAndWhitelistedPaths paths;
    for (const auto& [key, rule] : exclusionRulesByPath_) {
        if (!rule || (!rule->isIgnored() && rule->membershipMode() == ContainerMembershipMode::regular)) continue;
        auto expanded = resolver.expandedPathForPath(key);
        if (!expanded) continue;
        paths.ignored.push_back(std::move(*expanded));
        // The two lists do not run in step: one rule with two inner paths adds one ignored entry
        // and up to two whitelisted ones, as an inner path that does not expand is dropped alone.
        for (const auto& inner : rule->pathsToEnumerate()) {
            if (auto whitelisted = resolver.expandedPathForPath(inner)) paths.whitelisted.push_back(std::move(*whitelisted));
        }
    }
    return paths;
}

}  // namespace quorin
