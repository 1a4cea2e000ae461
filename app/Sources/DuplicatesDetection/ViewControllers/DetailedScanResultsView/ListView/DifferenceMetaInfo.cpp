/*
 * Supplies the texts, icons and sort priority of each difference, and decides which differences a
 * strip shows and in what order. differenceMetaInfo builds the full table on its first call,
 * through makeDifferenceMetaInfo, and later calls only look things up. The localized strings and
 * application images therefore have to be available by then, since what is found at that moment is
 * kept. stripDifferences builds on these lookups to filter and sort a group's differences.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/DetailedScanResultsView/ListView/DifferenceMetaInfo.h"

#include <algorithm>
#include <array>
#include <map>

#include "SpecificTools/UI/Images/NamedImages.h"
#include "app/Sources/Application/ApplicationImages.h"
#include "app/Sources/Application/Providers/QuorinModule.h"

namespace quorin::app {

namespace {

// One row per difference; title and tooltip are keys passed to the text lookup, not finished
// texts.
struct RecordKeys {
    EquivalenceDifference::Case difference;
    const char* title;
    const char* tooltip;
};

// `favorite` has no keys of its own in the table: its texts are written as keys (English).
constexpr std::array<RecordKeys, 14> kRecords{{
    {EquivalenceDifference::album, "title_album", "tooltip_album"},
    {EquivalenceDifference::appVersion, "title_app_version", "tooltip_app_version"},
    {EquivalenceDifference::artist, "title_artist", "tooltip_artist"},
    {EquivalenceDifference::audioBitrate, "title_audio_bitrate", "tooltip_audio_bitrate"},
    {EquivalenceDifference::dateOfModification, "title_date_of_modification", "tooltip_date_of_modification"},
    {EquivalenceDifference::extension, "title_path_extension", "tooltip_path_extension"},
    {EquivalenceDifference::favorite, "Favorite", "Both favorited and not favorited instances found"},
    {EquivalenceDifference::imageSize, "title_image_dimensions", "tooltip_image_size"},
    {EquivalenceDifference::loved, "title_loved", "tooltip_loved"},
    {EquivalenceDifference::path, "title_path", "tooltip_path"},
    {EquivalenceDifference::playCount, "title_play_count", "tooltip_play_count"},
    {EquivalenceDifference::playDate, "title_play_date", "tooltip_play_date"},
    {EquivalenceDifference::rating, "title_play_rating", "tooltip_play_rating"},
    {EquivalenceDifference::size, "title_play_size", "tooltip_play_size"},
}};

// Yields the wanted name only if such an image exists; the fallback name is returned without a
// check.
std::string existingImage(const NamedImages& images, std::string name, const char* fallback) {
    return images.image(name) ? name : std::string(fallback);
}

}  // namespace

// Takes the text lookup and the images as arguments and touches no application state itself. A
// difference without a row in kRecords gives nullopt, which later makes it not displayable.
std::optional<DifferenceMetaInfo> makeDifferenceMetaInfo(EquivalenceDifference difference, const DifferenceTextLookup& texts,
                                                         const NamedImages& images) {
    const auto keys = std::find_if(kRecords.begin(), kRecords.end(), [&](const RecordKeys& r) { return r.difference == difference.value(); });
    if (keys == kRecords.end()) return std::nullopt;
    DifferenceMetaInfo info;
    info.title = texts(keys->title);
    info.tooltip = texts(keys->tooltip);
    // Loved tracks and favourite items are one idea to the user: one icon.
    info.imageName = difference == EquivalenceDifference::loved ? std::string("Favorite") : difference.identifier();
    // For loved the names tried are SmallDifferenceIconFavorite and
    // SmallDifferenceIconFavoriteSelected. The two fall back separately, so an icon lacking only
    // its selected form still shows its own plain image.
    const std::string stem = "SmallDifferenceIcon" + info.imageName;
    info.imageResource = existingImage(images, stem, "SmallDifferenceIconMissing");
    info.selectedImageResource = existingImage(images, stem + "Selected", "SmallDifferenceIconMissingSelected");
    info.image = images.icon(info.imageResource);
    info.selectedImage = images.icon(info.selectedImageResource);
    // The higher number sorts first, so path leads the strip and all others tie and go by title.
    info.priority = difference == EquivalenceDifference::path ? 1 : 0;
    return info;
}

// Returns null for a difference without a record. The table is a function-local static that never
// changes once built, so the returned pointers can be kept.
const DifferenceMetaInfo* differenceMetaInfo(EquivalenceDifference difference) {
    static const auto table = [] {
        std::map<int, DifferenceMetaInfo> records;
        const DifferenceTextLookup texts = [](std::string_view key) {
            return QString::fromStdString(QuorinModule::instance().localizedString(key, "Differences", ""));
        };
        for (const auto each : EquivalenceDifference::all()) {
            // Differences without a record are left out of the map, which is how the lookup below
            // comes to return null for them.
            if (auto record = makeDifferenceMetaInfo(each, texts, applicationNamedImages())) records.emplace(each.rawValue(), std::move(*record));
        }
        return records;
    }();
    const auto found = table.find(difference.rawValue());
    return found == table.end() ? nullptr : &found->second;
}

// Falls back to the raw identifier, so a caller has a text even for a difference without a record.
QString differenceDisplayTitle(EquivalenceDifference difference) {
    if (const auto* info = differenceMetaInfo(difference)) return info->title;
    return QString::fromStdString(difference.identifier());
}

bool isDisplayableDifference(EquivalenceDifference difference) {
    return differenceMetaInfo(difference) != nullptr && !difference.isInternal();
}

// Compares by code point, with no locale rules: "Z" comes before "a". QString's own operator
// compares UTF-16 units, which would put U+1F600 (stored as D83D DE00) before U+FF21; here it
// comes after.
bool titlePrecedes(const QString& a, const QString& b) { return a.toStdU32String() < b.toStdU32String(); }

bool displayTitlePrecedes(EquivalenceDifference a, EquivalenceDifference b) {
    return titlePrecedes(differenceDisplayTitle(a), differenceDisplayTitle(b));
}

std::vector<EquivalenceDifference> stripDifferences(const EquivalenceDifferenceSet& differences) {
    std::vector<EquivalenceDifference> shown;
    for (const auto difference : differences) {
        if (isDisplayableDifference(difference)) shown.push_back(difference);
    }
    // The filter above lets through only differences with a record, so the comparator can
    // dereference the lookups. For size, path and album, path comes first and the other two follow
    // by displayed title, so the order depends on the language. Equal titles keep the order in
    // which the set was walked.
    std::stable_sort(shown.begin(), shown.end(), [](EquivalenceDifference a, EquivalenceDifference b) {
        const int pa = differenceMetaInfo(a)->priority, pb = differenceMetaInfo(b)->priority;
        if (pa != pb) return pa > pb;
        return displayTitlePrecedes(a, b);
    });
    // Guarantees at least one icon, for an empty set as well as for one whose differences were all
    // filtered out.
    if (shown.empty()) shown.push_back(EquivalenceDifference::path);
    return shown;
}

}  // namespace quorin::app
