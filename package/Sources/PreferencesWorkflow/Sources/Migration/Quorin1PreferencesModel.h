#pragma once
// What the first generation of the product had set, read from its flat property list: minimum
// size, ignore list, extension groups, always/never-select locations and the removal of emptied
// folders. Keys are spelled as that generation wrote them ("ExtentionsGroups", "FilePathes").
//
// Wrong types never fail the read: an entry without its value is dropped, a missing flag is false,
// a missing list is empty, and a size switched off or unreadable gives no minimum size.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PreferencesWorkflow/Sources/Managers/NodeIgnoreItemsManager.h"
#include "Tools/Sources/Value.h"

namespace quorin {

// A group of path extensions to ignore, as the first generation listed it.
struct PreferencesExtensionsItem {
    std::vector<std::string> pathExtensions;
    bool enabled = false;
    friend bool operator==(const PreferencesExtensionsItem&, const PreferencesExtensionsItem&) = default;
};

struct Quorin1PreferencesModel {
    std::optional<std::vector<PreferencesItem>> nodeIgnoreItemsList;
    std::optional<std::vector<PreferencesExtensionsItem>> extensionIgnoreItemsList;
    std::optional<std::vector<PreferencesItem>> alwaysSelectItemsList;
    std::optional<std::vector<PreferencesItem>> neverSelectItemsList;
    std::optional<std::int64_t> minScanSize;
    bool removeEmptyFolders = false;
};

// The model of a property-list dictionary; none for anything that is not a dictionary.
std::optional<Quorin1PreferencesModel> quorin1PreferencesModel(const Value& dictionary);

// The byte count of the old size slider's position, compared in single precision as that
// generation stored it: 0.9-1.0 200000000, 0.53-0.9 50000000, 0.5-0.53 5000000, 0.1-0.5 1000000,
// 0.0001-0.1 5000; anything else (below, above 1, NaN) 0.
std::int64_t minScanSizeForSliderFraction(float fraction);

}  // namespace quorin
