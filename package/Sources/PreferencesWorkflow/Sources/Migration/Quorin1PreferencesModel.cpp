/*
 * Converts a Quorin 1 settings dictionary into a model of lists and values that the present
 * preferences can take over. quorin1PreferencesModel() drives the conversion, and the small
 * readers above it turn loosely typed entries into flags, fractions, locations and extension
 * groups. Entries that lack what they need are dropped one by one, so a bad entry does not stop
 * the rest.
 */
#include "PreferencesWorkflow/Sources/Migration/Quorin1PreferencesModel.h"

#include <array>

namespace quorin {

namespace {

// A property-list number: a Boolean, or any number read as one.
bool quorin1Flag(const Value& value) {
    // The Boolean is tried first, then any nonzero number counts as true. Whatever is neither,
    // such as text, reads as false, so an entry without a readable "Enabled" comes over disabled.
    if (auto flag = value.boolValue()) return *flag;
    if (auto number = value.doubleValue()) return *number != 0;
    return false;
}

std::optional<float> quorin1Fraction(const Value& value) {
    if (auto number = value.doubleValue()) return static_cast<float>(*number);
    if (auto flag = value.boolValue()) return *flag ? 1.0f : 0.0f;
    return std::nullopt;
}

std::optional<PreferencesItem> quorin1LocationItem(const Value& entry, const char* pathKey) {
    auto path = entry[pathKey].stringValue();
    if (!path) return std::nullopt;
    return PreferencesItem{FileUrl(std::filesystem::path(*path), false), quorin1Flag(entry["Enabled"])};
}

std::vector<PreferencesItem> quorin1Locations(const Value& list, const char* pathKey) {
    std::vector<PreferencesItem> items;
    for (const auto& entry : list.elements()) {
        if (auto item = quorin1LocationItem(entry, pathKey)) items.push_back(std::move(*item));
    }
    return items;
}

std::vector<PreferencesExtensionsItem> quorin1ExtensionGroups(const Value& list) {
    std::vector<PreferencesExtensionsItem> items;
    for (const auto& entry : list.elements()) {
        const Value extensions = entry["Extentions"];
        // A group without an array is dropped, but one whose array holds no text is kept with an
        // empty list.
        if (!extensions.isArray()) continue;
        PreferencesExtensionsItem item{{}, quorin1Flag(entry["Enabled"])};
        for (const auto& extension : extensions.elements()) {
            if (auto text = extension.stringValue()) item.pathExtensions.push_back(std::move(*text));
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    // The size test must come first: with a shorter text the unsigned subtraction would wrap round
    // to a huge position.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::int64_t minScanSizeForSliderFraction(float fraction) {
    // Each row includes its lower bound and, except for the top row, excludes its upper one, so no
    // position fits two rows. For example, 0.05 gives 5000, 0.5 gives 5000000 and 1.0 gives
    // 200000000.
    struct Row {
        float lower;
        float upper;
        bool upperIncluded;
        std::int64_t bytes;
    };
    // Bounds in single precision, as the slider stored its position: 0.53f and 0.9f land in the
    // rows they start, which a double comparison with 0.53 and 0.9 would miss.
    static constexpr std::array<Row, 5> rows = {{
        {0.9f, 1.0f, true, 200000000},
        {0.53f, 0.9f, false, 50000000},
        {0.5f, 0.53f, false, 5000000},
        {0.1f, 0.5f, false, 1000000},
        {0.0001f, 0.1f, false, 5000},
    }};
    for (const auto& row : rows) {
        // NaN passes no comparison and so matches no row.
        if (fraction >= row.lower && (row.upperIncluded ? fraction <= row.upper : fraction < row.upper)) return row.bytes;
    }
    // Reached below 0.0001 and above 1.0 as well as for NaN.
    return 0;
}

std::optional<Quorin1PreferencesModel> quorin1PreferencesModel(const Value& dictionary) {
    if (!dictionary.isObject()) return std::nullopt;
    Quorin1PreferencesModel model;
    model.removeEmptyFolders = quorin1Flag(dictionary["RemoveEmptyFolders"]);
    // Without the override the minimum size stays unset, which differs from 0: an override with no
    // readable fraction falls back to 0.0 and so gives a size of 0.
    if (quorin1Flag(dictionary["OverrideMinSize"])) {
        model.minScanSize = minScanSizeForSliderFraction(quorin1Fraction(dictionary["MinScanSize"]).value_or(0.0f));
    }

    const Value ignoreList = dictionary["IgnoreList"];
    auto ignored = quorin1Locations(ignoreList["Directories"], "Value");
    auto files = quorin1Locations(ignoreList["FilePathes"], "Value");
    // Folders and files end up in one list, folders first.
    ignored.insert(ignored.end(), files.begin(), files.end());
    model.nodeIgnoreItemsList = std::move(ignored);
    model.extensionIgnoreItemsList = quorin1ExtensionGroups(dictionary["ExtentionsGroups"]);

    // Both lists are created before the loop, so they are present but empty when no entry
    // qualifies.
    model.alwaysSelectItemsList.emplace();
    model.neverSelectItemsList.emplace();
    for (const auto& entry : dictionary["AutoselectList"].elements()) {
        const auto category = entry["Category"].int64Value();
        // Category 0 goes to the always list and 1 to the never list; an entry with another
        // category, or none, is dropped.
        if (!category || (*category != 0 && *category != 1)) continue;
        auto item = quorin1LocationItem(entry, "Path");
        if (!item) continue;
        if (*category == 0) {
            // Mail's downloads were always selected by default there; that default is not carried over.
            if (endsWith(item->url.path().string(), "/Library/Mail Downloads")) continue;
            model.alwaysSelectItemsList->push_back(std::move(*item));
        } else {
            model.neverSelectItemsList->push_back(std::move(*item));
        }
    }
    return model;
}

}  // namespace quorin
