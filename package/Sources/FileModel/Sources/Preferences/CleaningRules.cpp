/*
 * Ties the cleaning settings to the settings storage and picks the removal option for a file. The
 * property table binds each key to its field, and the metainfos give the same keys a value class,
 * a default and a JSON check or conversion, so a key has to be spelled alike in both and in the
 * setters. For a file, a lookup turns its location into a mount path, which is then the key into
 * the per-volume map. Wherever a step finds nothing, the general option answers.
 */
#include "FileModel/Sources/Preferences/CleaningRules.h"

#include "FileModel/Sources/Preferences/RuleValueChecks.h"
#include "Tools/Sources/JSONValueTransformers.h"
#include "platform/fs/MountTable.h"

namespace quorin {

namespace {

ValueClass optionBoxClass() {
    return {FileCleaningOptionBox::kClassName, [](const kv::AnyValue& v) { return v.is<FileCleaningOptionBoxPtr>(); }};
}

// The name is that of the dictionary class, but the check accepts only a value that holds the C++
// map type, so another kind of map does not pass.
ValueClass optionMapClass() {
    return {"NSDictionary", [](const kv::AnyValue& v) { return v.get<CleaningRules::OptionsByVolumePath>() != nullptr; }};
}

}  // namespace

const kv::PropertyTable& CleaningRules::table() {
    static const auto t = kv::PropertyTableBuilder<CleaningRules>()
                              .stored("isFakeRemove", &CleaningRules::isFakeRemove_)
                              .stored("removeEmptyDirectories", &CleaningRules::removeEmptyDirectories_)
                              .stored("cleaningOption", &CleaningRules::cleaningOption_)
                              .stored("shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal",
                                      &CleaningRules::shouldTryToReplace_)
                              .stored("overridenCleaningOptionByVolumePath", &CleaningRules::optionsByVolumePath_)
                              .build();
    return t;
}

// The defaults repeat the field initialisers of the class: false, true, the default box, false and
// an empty map. Change both together, or a plainly made object will differ from defaultRules().
const std::vector<PropertyMetainfo>& CleaningRules::metainfos() {
    static const std::vector<PropertyMetainfo> list{
        PropertyMetainfo::withTransformer("isFakeRemove", ValueClass::number(), false, booleanCheck("isFakeRemove")),
        PropertyMetainfo::withTransformer("removeEmptyDirectories", ValueClass::number(), true,
                                          booleanCheck("removeEmptyDirectories")),
        PropertyMetainfo::withTransformer(
            "cleaningOption", optionBoxClass(), FileCleaningOptionBox::defaultBox(),
            loggedReverse("cleaningOption", "a cleaning option",
                          std::make_shared<TZObjectToJSONTransformer<FileCleaningOptionBoxPtr>>())),
        PropertyMetainfo::withTransformer("shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal",
                                          ValueClass::number(), false,
                                          booleanCheck("shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal")),
        PropertyMetainfo::withTransformer(
            "overridenCleaningOptionByVolumePath", optionMapClass(), OptionsByVolumePath(),
            loggedReverse("overridenCleaningOptionByVolumePath", "a dictionary of cleaning options",
                          std::make_shared<TZDictionaryToJSONTransformer<FileCleaningOptionBoxPtr>>())),
    };
    return list;
}

const std::shared_ptr<CleaningRules>& CleaningRules::defaultRules() {
    static const auto rules = buildStorageOfDefaultValues();
    return rules;
}

// An empty volumeOf counts as an unknown volume, and an entry with a null box counts as no entry.
// With one exception under "/Volumes/A", a file there gets that exception and a file on "/" gets
// cleaningOption_.
FileCleaningOptionBoxPtr CleaningRules::cleaningOptionForURL(const FileUrl& url, const VolumeLookup& volumeOf) const {
    auto volume = volumeOf ? volumeOf(url) : std::nullopt;
    if (!volume) return cleaningOption_;
    auto found = optionsByVolumePath_.find(volume->native());
    return found != optionsByVolumePath_.end() && found->second ? found->second : cleaningOption_;
}

FileCleaningOptionBoxPtr CleaningRules::cleaningOptionForURL(const FileUrl& url) const {
    auto mounts = fs::MountTable::read(fs::SystemRoots::live());
    // The return type has no room for an error, so a failed read is only logged, and even a file
    // on a volume with an exception then gets the general option.
    if (!mounts) {
        logRuleProblem("Mount table cannot be read (" + describe(mounts.error()) + "); the general cleaning option applies");
        return cleaningOption_;
    }
    return cleaningOptionForURL(url, volumeLookup(std::make_shared<const fs::MountTable>(std::move(*mounts))));
}

// The returned function shares ownership of the table, so it stays usable after the caller drops
// its own pointer. It keeps answering from that one reading, whatever is mounted later.
CleaningRules::VolumeLookup CleaningRules::volumeLookup(std::shared_ptr<const fs::MountTable> mounts) {
    return [mounts = std::move(mounts)](const FileUrl& url) -> std::optional<std::filesystem::path> {
        const auto* mount = mounts ? mounts->mountContaining(url.path()) : nullptr;
        if (!mount) return std::nullopt;
        // Keys of the per-volume map are compared exactly, so they must have the form
        // mountPointKey gives.
        return std::filesystem::path(fs::MountTable::mountPointKey(mount->mountPoint));
    };
}

}  // namespace quorin
