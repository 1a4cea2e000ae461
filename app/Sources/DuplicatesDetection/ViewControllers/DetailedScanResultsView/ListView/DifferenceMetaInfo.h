#pragma once
// How each difference a user can see among a group's copies is presented: a short title, a
// tooltip, the icon in its normal and its selected state, and a priority (higher comes first in
// the compact strip). Fourteen of the 27 differences have a record; the others are never shown
// as an icon.
//
// Texts come from the application's string table "Differences". Icons are the named images
// "SmallDifferenceIcon<stem>" and "SmallDifferenceIcon<stem>Selected"; a stem without an image
// falls back to "SmallDifferenceIconMissing" ("...MissingSelected"), so an icon is never empty.
// The shared table is built once, on first use, and read-only afterwards. Main thread only (the
// icons are pixmaps).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QString>

#include "FileServices/Sources/Differences/EquivalenceDifference.h"

namespace quorin {
class NamedImages;
}

namespace quorin::app {

struct DifferenceMetaInfo {
    QString title;
    std::string imageName;  // the stem of the icon's image names
    QString tooltip;
    std::string imageResource;          // the named image actually used
    std::string selectedImageResource;  // the same for the selected state
    QIcon image;
    QIcon selectedImage;
    int priority = 0;
};

// A text of the "Differences" table for a key.
using DifferenceTextLookup = std::function<QString(std::string_view key)>;

// The record of one difference, or none for a difference that is not shown as an icon.
std::optional<DifferenceMetaInfo> makeDifferenceMetaInfo(EquivalenceDifference difference, const DifferenceTextLookup& texts,
                                                         const NamedImages& images);

// The shared table (application texts and images).
const DifferenceMetaInfo* differenceMetaInfo(EquivalenceDifference difference);
// The record's title, else the difference's identifier.
QString differenceDisplayTitle(EquivalenceDifference difference);
// Has a record and is not internal.
bool isDisplayableDifference(EquivalenceDifference difference);

// Titles in code-point order (UTF-16 code units would put characters beyond the basic plane
// before some within it).
bool titlePrecedes(const QString& a, const QString& b);
// By display title, in that order.
bool displayTitlePrecedes(EquivalenceDifference a, EquivalenceDifference b);

// The strip's order of a group's differences: displayable ones, higher priority first, then by
// display title in code-point order; a group with none shows `path` alone.
std::vector<EquivalenceDifference> stripDifferences(const EquivalenceDifferenceSet& differences);

}  // namespace quorin::app
