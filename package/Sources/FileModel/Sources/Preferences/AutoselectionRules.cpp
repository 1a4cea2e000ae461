/*
 * Describes the autoselection settings as property tables and metainfos, and turns the always and
 * never path lists into a prefix tree that answers which rule governs a location. The extended
 * class builds on the base's table and entries. The tree is built from paths abbreviated by the
 * resolver, so a lookup must pass components abbreviated the same way. The lookup climbs from the
 * deepest node towards the root, which lets a nearer folder's rule override that of a folder above
 * it.
 */
#include "FileModel/Sources/Preferences/AutoselectionRules.h"

#include <algorithm>

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "Tools/Sources/JSONValueTransformers.h"

namespace quorin {

namespace {

PropertyMetainfo switchEntry(const char* name) {
    return PropertyMetainfo::withTransformer(name, ValueClass::number(), false, booleanCheck(name));
}

// The check goes by the C++ type the value holds, so an empty list of strings passes while a list
// of rule infos does not.
ValueClass textListClass() {
    return {"NSArray", [](const kv::AnyValue& v) { return v.get<std::vector<std::string>>() != nullptr; }};
}

ValueClass ruleInfoListClass() {
    return {"NSArray", [](const kv::AnyValue& v) { return v.get<std::vector<SmartSelectionRuleInfoPtr>>() != nullptr; }};
}

}  // namespace

const kv::PropertyTable& AutoselectionRules::table() {
    static const auto t =
        kv::PropertyTableBuilder<AutoselectionRules>()
            .stored("allowAutoselectionWithinHardlinkedGroups", &AutoselectionRules::allowWithinHardlinkedGroups_)
            .stored("allowSelectionOfMembersOfInvalidMediaLibraries", &AutoselectionRules::allowInvalidMediaLibraries_)
            .stored("selectRandomAmongEqual", &AutoselectionRules::selectRandomAmongEqual_)
            .build();
    return t;
}

const std::vector<PropertyMetainfo>& AutoselectionRules::metainfos() {
    static const std::vector<PropertyMetainfo> list{
        switchEntry("allowAutoselectionWithinHardlinkedGroups"),
        switchEntry("allowSelectionOfMembersOfInvalidMediaLibraries"),
        switchEntry("selectRandomAmongEqual"),
    };
    return list;
}

// Built on the first call and shared by all callers: a change made through this pointer is seen by
// each of them.
const std::shared_ptr<AutoselectionRules>& AutoselectionRules::defaultRules() {
    static const auto rules = buildStorageOfDefaultValues();
    return rules;
}

const kv::PropertyTable& ExtendedAutoselectionRules::table() {
    static const auto t = kv::PropertyTableBuilder<ExtendedAutoselectionRules>(&AutoselectionRules::table())
                              .stored("alwaysSelectPaths", &ExtendedAutoselectionRules::alwaysSelectPaths_)
                              .stored("neverSelectPaths", &ExtendedAutoselectionRules::neverSelectPaths_)
                              .stored("smartSelectionRuleInfos", &ExtendedAutoselectionRules::smartSelectionRuleInfos_)
                              .build();
    return t;
}

const std::vector<PropertyMetainfo>& ExtendedAutoselectionRules::metainfos() {
    static const auto list = [] {
        // A copy, so the entries added below leave the base's own list as it is.
        auto entries = AutoselectionRules::metainfos();
        entries.push_back(PropertyMetainfo::withTransformer("alwaysSelectPaths", textListClass(), std::vector<std::string>(),
                                                            textListCheck("alwaysSelectPaths")));
        entries.push_back(PropertyMetainfo::withTransformer("neverSelectPaths", textListClass(), std::vector<std::string>(),
                                                            textListCheck("neverSelectPaths")));
        // Stored as the JSON array in archives too: the JSON transformer serves both forms.
        entries.push_back(PropertyMetainfo(
            "smartSelectionRuleInfos", ruleInfoListClass(), std::vector<SmartSelectionRuleInfoPtr>(), nullptr,
            loggedReverse("smartSelectionRuleInfos", "a list of smart selection rules",
                          std::make_shared<TZArrayToJSONTransformer<SmartSelectionRuleInfoPtr>>())));
        return entries;
    }();
    return list;
}

std::shared_ptr<ExtendedAutoselectionRules::SelectionTree>
ExtendedAutoselectionRules::buildPrefixTreeOfPathComponentWithSelectionRule(const TZURLResolver& resolver) const {
    // The order matters: never comes after always, so a path named in both lists ends as
    // neverSelect.
    const std::pair<const std::vector<std::string>*, SelectionRule> lists[] = {
        {&alwaysSelectPaths_, SelectionRule::alwaysSelect},
        {&neverSelectPaths_, SelectionRule::neverSelect},
    };
    // Copies inside the home folder are looked up by components starting with "~", which a
    // location above the home folder ("/", "/home") does not share; such a location governs the
    // home folder through a "~" entry of its own. These entries go in first, the nearer ancestor
    // last, so that any location named inside the home folder (or the home folder itself) overrides them.
    std::vector<std::pair<std::size_t, SelectionRule>> homeAncestors;
    const auto& home = resolver.homeURLPathComponents();
    for (const auto& [paths, rule] : lists) {
        for (const auto& path : *paths) {
            auto full = resolver.expandedPathComponentsForPath(path);
            if (!full) continue;
            // Without this, "/home/" split as "/", "home", "/" would not match the start of "/",
            // "home", "me" and its rule would miss the home folder. The size test keeps the root
            // folder's lone "/".
            if (full->size() > 1 && full->back() == "/") full->pop_back();
            // Strictly shorter, so the home folder itself is no ancestor; the size test also keeps
            // std::equal from reading past the end of home.
            if (full->size() < home.size() && std::equal(full->begin(), full->end(), home.begin())) {
                homeAncestors.emplace_back(full->size(), rule);
            }
        }
    }
    // With always on "/" (depth 1) and never on "/home" (depth 2), "~" is set to always and then
    // to never, so the nearer folder wins. Stability keeps never after always at equal depth.
    std::stable_sort(homeAncestors.begin(), homeAncestors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    auto tree = SelectionTree::make();
    for (const auto& [depth, rule] : homeAncestors) tree->setValueForPath(std::vector<std::string>{"~"}, rule);
    // Ancestors of the home folder are entered again here under their own paths, for locations
    // outside the home folder.
    for (const auto& [paths, rule] : lists) {
        for (const auto& path : *paths) {
            auto components = resolver.abbreviatedPathComponentsForPath(path);
            // A folder's trailing "/" names no folder of its own; the lone "/" is the root folder.
            if (components.size() > 1 && components.back() == "/") components.pop_back();
            if (components.empty()) continue;
            tree->setValueForPath(components, rule);
        }
    }
    return tree;
}

std::optional<ExtendedAutoselectionRules::SelectionRule> ExtendedAutoselectionRules::selectionRule(
    const SelectionTree& tree, const TZURLResolver::Components& abbreviatedPathComponents) {
    // Nodes that exist only as steps on the way to a deeper path hold no value and are passed
    // over. With always on "~" and never on "~/Pictures/Raw", a walk starting at "~/Pictures" goes
    // on to "~" and gives alwaysSelect.
    for (auto node = tree.getNode(abbreviatedPathComponents, true); node; node = node->parentNode()) {
        if (node->value()) return node->value();
    }
    // No folder on the way up has a rule, which differs from neverSelect: the caller is left to
    // decide.
    return std::nullopt;
}

}  // namespace quorin
