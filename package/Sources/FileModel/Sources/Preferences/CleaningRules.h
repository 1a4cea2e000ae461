#pragma once
// How selected copies are removed: the removal option, per-volume exceptions keyed by the
// volume's mount path, whether folders left empty go too, whether a removed copy is replaced by a
// hard link to the kept original, and a test switch that only pretends to remove. A settings
// storage archived as "FileModel.CleaningRules"; the option and the per-volume map are stored as
// their JSON forms in archives and in JSON alike. A plainly made object holds the defaults.
//
// Handed to cleanings and to the monitor as copies: to add an exception, copy the rules, change
// the copy, and hand the copy on, so the user's rules stay as they are.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "FileModel/Sources/Preferences/FileCleaningOption.h"
#include "Tools/Sources/StorageClass.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

namespace fs {
class MountTable;
}

class CleaningRules : public StorageClass<CleaningRules> {
public:
    static constexpr const char* kArchiveClassName = "FileModel.CleaningRules";
    using OptionsByVolumePath = std::map<std::string, FileCleaningOptionBoxPtr>;
    // The mount path of the volume holding a location, or none when it cannot be told.
    using VolumeLookup = std::function<std::optional<std::filesystem::path>(const FileUrl&)>;

    static const kv::PropertyTable& table();
    static const std::vector<PropertyMetainfo>& metainfos();
    // Built once from the registered defaults and shared: copy it before changing values.
    static const std::shared_ptr<CleaningRules>& defaultRules();

    bool isFakeRemove() const { return isFakeRemove_; }
    void setIsFakeRemove(bool value) { assign("isFakeRemove", isFakeRemove_, value); }
    bool removeEmptyDirectories() const { return removeEmptyDirectories_; }
    void setRemoveEmptyDirectories(bool value) { assign("removeEmptyDirectories", removeEmptyDirectories_, value); }
    const FileCleaningOptionBoxPtr& cleaningOption() const { return cleaningOption_; }
    void setCleaningOption(FileCleaningOptionBoxPtr value) { assign("cleaningOption", cleaningOption_, std::move(value)); }
    bool shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal() const { return shouldTryToReplace_; }
    void setShouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal(bool value) {
        assign("shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal", shouldTryToReplace_, value);
    }
    const OptionsByVolumePath& overridenCleaningOptionByVolumePath() const { return optionsByVolumePath_; }
    void setOverridenCleaningOptionByVolumePath(OptionsByVolumePath value) {
        assign("overridenCleaningOptionByVolumePath", optionsByVolumePath_, std::move(value));
    }

    // The option for a file: the exception of its volume's mount path, else cleaningOption.
    FileCleaningOptionBoxPtr cleaningOptionForURL(const FileUrl& url, const VolumeLookup& volumeOf) const;
    // The same, with the volume looked up in the running system's mount table, read afresh.
    FileCleaningOptionBoxPtr cleaningOptionForURL(const FileUrl& url) const;
    // A lookup over one reading of a mount table, for callers that ask for many files.
    static VolumeLookup volumeLookup(std::shared_ptr<const fs::MountTable> mounts);

private:
    bool isFakeRemove_ = false;
    bool removeEmptyDirectories_ = true;
    FileCleaningOptionBoxPtr cleaningOption_ = FileCleaningOptionBox::defaultBox();
    bool shouldTryToReplace_ = false;
    OptionsByVolumePath optionsByVolumePath_;
};

}  // namespace quorin
