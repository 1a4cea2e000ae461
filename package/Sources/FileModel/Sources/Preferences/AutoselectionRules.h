#pragma once
// The switches that limit which copies the automatic selection may pick for removal, and the form
// a scan receives: the same switches plus the always-select and never-select locations and the
// smart-selection rules. Settings storages archived as "FileModel.AutoselectionRules" and
// "QNExtendedAutoselectionRules". The rule infos are stored as their JSON array in archives and
// in JSON alike; a list with any element that is no rule info reads as a whole as the empty list.
//
// The locations become a PrefixTree keyed by abbreviated path components, in which the most
// specific configured location on a copy's path decides: a rule on a folder covers everything
// below it unless a deeper folder has a rule of its own.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/PrefixTree.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "Tools/Sources/StorageClass.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

class AutoselectionRules : public StorageClass<AutoselectionRules> {
public:
    static constexpr const char* kArchiveClassName = "FileModel.AutoselectionRules";

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();
    // Built once from the registered defaults and shared: copy it before changing values.
    static const std::shared_ptr<AutoselectionRules>& defaultRules();

    // Off: a copy in a group of hard links is never picked automatically.
    bool allowAutoselectionWithinHardlinkedGroups() const { return allowWithinHardlinkedGroups_; }
    void setAllowAutoselectionWithinHardlinkedGroups(bool value) {
        assign("allowAutoselectionWithinHardlinkedGroups", allowWithinHardlinkedGroups_, value);
    }
    // Off: a copy in a media library that is not the default one or not of a tested version is
    // never picked automatically.
    bool allowSelectionOfMembersOfInvalidMediaLibraries() const { return allowInvalidMediaLibraries_; }
    void setAllowSelectionOfMembersOfInvalidMediaLibraries(bool value) {
        assign("allowSelectionOfMembersOfInvalidMediaLibraries", allowInvalidMediaLibraries_, value);
    }
    // Whether the selection may still pick among copies that rank equal.
    bool selectRandomAmongEqual() const { return selectRandomAmongEqual_; }
    void setSelectRandomAmongEqual(bool value) { assign("selectRandomAmongEqual", selectRandomAmongEqual_, value); }

private:
    bool allowWithinHardlinkedGroups_ = false;
    bool allowInvalidMediaLibraries_ = false;
    bool selectRandomAmongEqual_ = false;
};

class ExtendedAutoselectionRules : public StorageClass<ExtendedAutoselectionRules, AutoselectionRules> {
public:
    static constexpr const char* kArchiveClassName = "QNExtendedAutoselectionRules";
    enum class SelectionRule { alwaysSelect, neverSelect };
    using SelectionTree = PrefixTree<std::string, SelectionRule>;

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();

    // Locations as full or abbreviated path texts ("~" for the home folder).
    const std::vector<std::string>& alwaysSelectPaths() const { return alwaysSelectPaths_; }
    void setAlwaysSelectPaths(std::vector<std::string> value) { assign("alwaysSelectPaths", alwaysSelectPaths_, std::move(value)); }
    const std::vector<std::string>& neverSelectPaths() const { return neverSelectPaths_; }
    void setNeverSelectPaths(std::vector<std::string> value) { assign("neverSelectPaths", neverSelectPaths_, std::move(value)); }
    // In the user's order.
    const std::vector<SmartSelectionRuleInfoPtr>& smartSelectionRuleInfos() const { return smartSelectionRuleInfos_; }
    void setSmartSelectionRuleInfos(std::vector<SmartSelectionRuleInfoPtr> value) {
        assign("smartSelectionRuleInfos", smartSelectionRuleInfos_, std::move(value));
    }

    // The locations by their abbreviated components: always-select ones first, then never-select
    // ones, so a location in both lists ends up never selected. A path with no components is left
    // out; "/" stands for the root folder. A location above the home folder also covers the home
    // folder's "~" components, unless a location at or inside the home folder says otherwise.
    std::shared_ptr<SelectionTree> buildPrefixTreeOfPathComponentWithSelectionRule(const TZURLResolver& resolver) const;
    // The rule of the deepest location on a copy's path that has one; none when no location covers it.
    static std::optional<SelectionRule> selectionRule(const SelectionTree& tree,
                                                      const TZURLResolver::Components& abbreviatedPathComponents);

private:
    std::vector<std::string> alwaysSelectPaths_;
    std::vector<std::string> neverSelectPaths_;
    std::vector<SmartSelectionRuleInfoPtr> smartSelectionRuleInfos_;
};

}  // namespace quorin
