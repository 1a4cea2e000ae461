/*
 * Turns the factors in which a duplicate differs into display lines for the details list, or into
 * one line for the group's selected difference. Both entry points go through
 * buildSpecificationsItem, which picks title, formatter and line type by the kind of difference
 * and returns null when there is nothing to show. The list drops the nulls, sorts by priority and
 * title, and ends with a line of labels. The selected difference uses the same builder with a flag
 * that shortens the size and rewords the play count.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Specifications/DuplicateSpecificationLines.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateFactorOrder.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Specifications/SpecificationFormatters.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "SpecificTools/Sources/Module/LocalizedFormat.h"

namespace quorin {

namespace {

constexpr const char* kDetailsTable = "Details";
constexpr const char* kUndefinedSpecificationText = "<undefined>";

std::string detailsText(const char* key) {
    return DuplicatesDetectionWorkflowModule::instance().localizedString(key, kDetailsTable);
}

// `key` is looked up first and the text found is the format, so a translation must keep the
// placeholders that the arguments fill.
std::string detailsFormat(const char* key, const std::vector<std::string>& arguments) {
    return localizedFormat(detailsText(key), arguments);
}

// Ranks count down from 24 in the order listed: title 24, artist 23, size 21, and path, the
// fifteenth, 10. Kinds not listed keep 0 from the table's zero initialisation and sort below all
// of these.
const std::array<std::int64_t, EquivalenceDifference::kCount>& specificationPriorities() {
    static const auto priorities = [] {
        using D = EquivalenceDifference;
        const std::array<D, 15> ranked = {D::title,  D::artist,   D::album,      D::size,      D::duration,
                                          D::audioBitrate, D::favorite, D::loved, D::rating, D::playDate,
                                          D::playCount, D::dateOfCreation, D::dateOfAccess, D::dateOfModification, D::path};
        std::array<std::int64_t, D::kCount> table{};
        std::int64_t priority = 24;
        // The raw value is the table index, so it must stay within 0 to kCount - 1, here and in
        // specificationPriority.
        for (const auto difference : ranked) table[static_cast<std::size_t>(difference.rawValue())] = priority--;
        return table;
    }();
    return priorities;
}

SpecificationsItemPtr textLine(std::string title, SpecificationValue value, std::shared_ptr<const ValueFormatter> formatter,
                               std::int64_t priority, bool isDeveloperModeOnly = false) {
    return std::make_shared<StringRepresentingSpecificationsItem>(std::move(title), std::move(value), std::move(formatter), priority,
                                                                  isDeveloperModeOnly);
}

// For texts put together from several parts: a part the formatter cannot write becomes the
// placeholder, and the rest of the line survives.
std::string writtenOrUndefined(const ValueFormatter& formatter, SpecificationValue value) {
    return formatter.text(value).value_or(kUndefinedSpecificationText);
}

// The selected difference shows the size on disk alone. The list shows both sizes, unless they
// read the same.
SpecificationsItemPtr sizeLine(const DuplicateFactor::Size& size, std::int64_t priority, bool isSelectedDifference) {
    const auto& formatters = SpecificationFormatters::ofThisThread();
    if (isSelectedDifference) return textLine(detailsText("Size"), size.diskSize, formatters.fileSize, priority);
    const std::string exact = writtenOrUndefined(*formatters.bytes, size.exactSize);
    const std::string onDisk = writtenOrUndefined(*formatters.fileSize, size.diskSize);
    // The written texts are compared, not the numbers, so different sizes that format alike appear
    // once. With texts "a" and "b" the line follows the format "a (b on disk)"; with "a" twice it
    // is "a".
    std::string text = exact == onDisk ? exact : detailsFormat("%@ (%@ on disk)", {exact, onDisk});
    return textLine(detailsText("Size"), std::move(text), nullptr, priority);
}

// Gives a full URL line for a copy with a cleaning note, else a line of shortened components that
// also carries the preview URL. Without a node, or without a preview URL in the second case, there
// is no line. A noted copy whose node has no URL falls through to the second case.
SpecificationsItemPtr pathLine(QNDuplicate& duplicate, DuplicateViewModel* viewModel, std::int64_t priority) {
    const auto node = duplicate.node();
    if (!node) return nullptr;
    const auto url = node->url();
    // After cleaning the copy's own place is what the user looks for, shown in full.
    if (url && cleaningNote(duplicate)) return std::make_shared<URLRepresentingSpecificationsItem>(detailsText("Path"), priority, *url, false);
    const auto previewURL = node->previewURL();
    if (!previewURL) return nullptr;
    // Stays empty without a view model; the line is still made, from the preview URL.
    PathComponentsRepresentingSpecificationsItem::PathElements elements;
    if (viewModel) {
        for (const auto& component : viewModel->shorthandPathComponents()) elements.push_back(component);
    }
    return std::make_shared<PathComponentsRepresentingSpecificationsItem>(detailsText("Path"), priority, std::move(elements), *previewURL,
                                                                          false);
}

}  // namespace

std::int64_t specificationPriority(EquivalenceDifference difference) {
    return specificationPriorities()[static_cast<std::size_t>(difference.rawValue())];
}

// `viewModel` may be null and matters to the path line alone; `isSelectedDifference` changes just
// the size and play count lines. A factor whose payload is not of the type its case asks for gives
// null, so callers must check the result.
SpecificationsItemPtr buildSpecificationsItem(const DuplicateFactor& factor, QNDuplicate& duplicate, DuplicateViewModel* viewModel,
                                              bool isSelectedDifference) {
    using D = EquivalenceDifference;
    const auto& formatters = SpecificationFormatters::ofThisThread();
    const std::int64_t priority = specificationPriority(factor.equivalenceDifference());
    const auto text = [&](const char* title, SpecificationValue value, std::shared_ptr<const ValueFormatter> formatter = nullptr,
                          bool isDeveloperModeOnly = false) {
        return textLine(detailsText(title), std::move(value), std::move(formatter), priority, isDeveloperModeOnly);
    };
    // A factor without text still gets a line, with an empty value, unlike the payload cases
    // below, which give none.
    const auto plainText = [&](const char* title) { return text(title, factor.text().value_or(std::string())); };
    const auto date = [&](const char* title, bool isDeveloperModeOnly) {
        const auto* value = factor.payload<Date>();
        return value ? text(title, *value, formatters.date, isDeveloperModeOnly) : nullptr;
    };
    // A heart for a favorite or loved track, in the list as for the selected difference.
    const auto heart = [&](const char* title) -> SpecificationsItemPtr {
        const auto* flag = factor.payload<bool>();
        // A false flag gives no line, the same as an absent one.
        return flag && *flag ? text(title, std::string("💙")) : nullptr;
    };

    switch (factor.equivalenceDifference().value()) {
        case D::album: return plainText("Album");
        case D::artist: return plainText("Artist");
        case D::title: return plainText("Title");
        case D::extension: return text("Path Extension", factor.text().value_or(std::string()), nullptr, true);
        case D::appVersion: {
            const auto* version = factor.payload<DuplicateFactor::AppVersion>();
            return version ? text("App Version", version->stringRepresentation) : nullptr;
        }
        case D::audioBitrate: {
            const auto* bitrate = factor.payload<std::uint32_t>();
            if (!bitrate) return nullptr;
            const auto kilobits = formatters.number->text(static_cast<double>(*bitrate) / 1000.0);
            return kilobits ? text("Bit Rate", *kilobits + " kbps") : nullptr;
        }
        case D::camera: {
            const auto* camera = factor.payload<CameraInfo>();
            return camera ? text("Camera", camera->description()) : nullptr;
        }
        case D::cloud: {
            const auto* service = factor.payload<DuplicateFactor::CloudService>();
            return service ? text("Cloud", cloudServiceTitle(*service)) : nullptr;
        }
        case D::dateOfAccess: return date("Last Opened", true);
        case D::dateOfCreation: return date("Created", true);
        case D::dateOfModification: return date("Last Modified", false);
        case D::playDate: return date("Last Played", false);
        case D::duration: {
            const auto* seconds = factor.payload<double>();
            // A missing payload and a duration the formatter cannot write both end as nullopt, and
            // so as no line.
            const auto written = seconds ? formatters.duration->text(*seconds) : std::nullopt;
            return written ? text("Duration", *written) : nullptr;
        }
        case D::favorite: return heart("Favorite");
        case D::loved: return heart("Loved");
        case D::geoLocation: {
            const auto* location = factor.payload<ImageLocation>();
            if (!location) return nullptr;
            // Each coordinate falls back to the placeholder on its own, so one unwritable value
            // does not hide the other.
            return text("Location", writtenOrUndefined(*formatters.coordinate, location->latitude()) + ", " +
                                        writtenOrUndefined(*formatters.coordinate, location->longitude()));
        }
        case D::imageISO: {
            const auto* iso = factor.payload<double>();
            return iso ? text("ISO", *iso, formatters.number) : nullptr;
        }
        case D::imageSize: {
            const auto* size = factor.payload<ImageSize>();
            if (!size) return nullptr;
            return text("Dimensions", writtenOrUndefined(*formatters.number, size->width) + "x" +
                                          writtenOrUndefined(*formatters.number, size->height));
        }
        case D::path: return pathLine(duplicate, viewModel, priority);
        case D::photosUUID:
            // Calls textLine directly because the `text` helper would look the title up for
            // translation; the UTI type line does the same.
            return textLine("Photos UUID", factor.text().value_or(std::string()), nullptr, priority, true);
        case D::playCount: {
            const auto* count = factor.payload<std::int64_t>();
            if (!count) return nullptr;
            // The count enters the phrase as plain digits from std::to_string, while the list line
            // below leaves the number to the formatter.
            if (isSelectedDifference) return text("Times Played", detailsFormat("%d time(s) played", {std::to_string(*count)}));
            return text("Times Played", *count, formatters.number);
        }
        case D::rating: {
            const auto* rating = factor.payload<float>();
            return rating ? std::make_shared<LevelRepresentingSpecificationsItem>(detailsText("Rating"), *rating, priority, false) : nullptr;
        }
        case D::size: {
            const auto* size = factor.payload<DuplicateFactor::Size>();
            return size ? sizeLine(*size, priority, isSelectedDifference) : nullptr;
        }
        case D::utiType: {
            const auto* type = factor.payload<DuplicateFactor::UTIType>();
            return type ? textLine("UTI type", type->displayable, nullptr, priority, true) : nullptr;
        }
        // These kinds are named so that the switch needs no default, which lets a compiler that
        // checks enum switches point out a kind added later. The return after the switch serves
        // values that no case names.
        case D::hardLinkedGroup:
        case D::name:
        case D::software:
            return nullptr;
    }
    return nullptr;
}

// Without a model the result has no lines at all, not even the labels; without differences it has
// the label line alone.
Specifications buildDuplicateSpecifications(DuplicateViewModel& viewModel) {
    const auto duplicate = viewModel.model();
    if (!duplicate) return Specifications({});
    std::vector<SpecificationsItemPtr> lines;
    if (const auto differences = viewModel.differences()) {
        for (const auto& [difference, factor] : differences->factors()) {
            if (auto line = buildSpecificationsItem(factor, *duplicate, &viewModel, false)) lines.push_back(std::move(line));
        }
    }
    // Higher priority comes first, so size (21) stands above path (10). Equal priorities, such as
    // the unranked kinds at 0, go by the displayed title, hence by the translation in use. Lines
    // equal in both keep the order of the factors.
    std::stable_sort(lines.begin(), lines.end(), [](const SpecificationsItemPtr& a, const SpecificationsItemPtr& b) {
        if (a->priority() != b->priority()) return a->priority() > b->priority();
        return a->title() < b->title();
    });
    std::vector<SpecificationLabel> badges;
    if (viewModel.hardlinkedGroupID()) badges.push_back(SpecificationLabel::hardlink);
    // Added after the sort, so it stays last whatever its priority, and added even when there are
    // no badges.
    lines.push_back(std::make_shared<LabelsRepresentingSpecificationsItem>(std::move(badges)));
    return Specifications(std::move(lines));
}

// Needs a model, its group, a difference selected for that group and a factor of that kind in this
// view model; the first one missing ends in null. The builder may still return null for a factor
// it finds, for instance a favorite flag that is false.
SpecificationsItemPtr selectedDifferenceSpecificationOf(DuplicateViewModel& viewModel) {
    const auto duplicate = viewModel.model();
    if (!duplicate) return nullptr;
    const auto group = duplicate->equivalence();
    const auto difference = group ? selectedDifference(*group) : std::nullopt;
    if (!difference) return nullptr;
    const auto differences = viewModel.differences();
    const auto factor = differences ? differences->factor(*difference) : std::nullopt;
    return factor ? buildSpecificationsItem(*factor, *duplicate, &viewModel, true) : nullptr;
}

}  // namespace quorin
