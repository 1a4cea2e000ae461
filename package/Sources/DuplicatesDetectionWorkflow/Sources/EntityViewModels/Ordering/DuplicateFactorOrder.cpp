/*
 * Ranks two values of the same difference in two steps that depend on each other. isRankableFactor
 * checks that a value belongs to the difference and holds the expected payload, and
 * compareRankableFactors then reads that payload without checking again. The two switches must
 * therefore name the same payload type for each difference; changing one alone can lead to a null
 * dereference. The small helpers between them turn a rule into a negative, zero or positive
 * result.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DuplicateFactorOrder.h"

#include <cmath>
#include <optional>
#include <string>

#include "FileModel/Sources/Node/CloudService.h"
#include "Tools/Sources/ToolsAssertions.h"

namespace quorin {

// Maps the factor's own enumeration to the file model's service, which supplies the title. Without
// a default case, a compiler that checks enumeration coverage can point out a service added later.
std::string cloudServiceTitle(DuplicateFactor::CloudService service) {
    using F = DuplicateFactor;
    switch (service) {
        case F::CloudService::dropbox: return CloudService(CloudService::dropbox).title();
        case F::CloudService::iCloudDrive: return CloudService(CloudService::iCloudDrive).title();
        case F::CloudService::googleDrive: return CloudService(CloudService::googleDrive).title();
        case F::CloudService::oneDrive: return CloudService(CloudService::oneDrive).title();
    }
    assertUnreachable();
}

namespace {

// Uses only `<`, so values of which neither is less tie at 0. A NaN would tie with every number: 1
// ties with NaN and NaN with 2, yet 1 precedes 2, which is no consistent order for a sort.
// isRankableFactor therefore keeps NaN out.
template <typename T>
int ascendingFactorOrder(const T& a, const T& b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

// For sizes 500 and 200 the ascending order gives 1, negated to -1, so 500 comes first.
template <typename T>
int descendingFactorOrder(const T& a, const T& b) {
    return -ascendingFactorOrder(a, b);
}

// True first.
int trueFirstFactorOrder(bool a, bool b) { return descendingFactorOrder(a, b); }

// Dereferences the payload unchecked: the factor must have passed isRankableFactor for a
// difference whose case there names the same T.
template <typename T>
const T& rankedPayload(const DuplicateFactor& factor) {
    return *factor.template payload<T>();
}

// A present value before a missing one; two missing ones are the same.
template <typename T, typename Compare>
int presentFirstFactorOrder(const std::optional<T>& a, const std::optional<T>& b, Compare compare) {
    if (a && b) return compare(*a, *b);
    if (a) return -1;
    if (b) return 1;
    return 0;
}

// Each field decides only when the ones before it tie, and two missing values count as a tie. A
// camera with a manufacturer thus precedes one without, whatever their models are.
int cameraFactorOrder(const CameraInfo& a, const CameraInfo& b, const LocalizedTextOrder& texts) {
    const auto compareText = [&texts](const std::string& x, const std::string& y) { return texts.compare(x, y); };
    if (const int byMaker = presentFirstFactorOrder(a.manufacturer(), b.manufacturer(), compareText); byMaker != 0) return byMaker;
    if (const int byModel = presentFirstFactorOrder(a.model(), b.model(), compareText); byModel != 0) return byModel;
    return presentFirstFactorOrder(a.serial(), b.serial(), compareText);
}

// A value without version comes before any with one; higher versions first.
int appVersionFactorOrder(const DuplicateFactor::AppVersion& a, const DuplicateFactor::AppVersion& b) {
    // False is less than true, so a missing version against a present one gives -1, and two
    // missing ones give 0.
    if (!a.value || !b.value) return ascendingFactorOrder(a.value.has_value(), b.value.has_value());
    return descendingFactorOrder(*a.value, *b.value);
}

template <typename T>
bool holdsRankable(const DuplicateFactor& factor) {
    return factor.template payload<T>() != nullptr;
}

// A NaN counts as no value here, because the comparison helpers cannot place it.
template <typename T>
bool holdsRankableNumber(const DuplicateFactor& factor) {
    const auto* value = factor.template payload<T>();
    return value && !std::isnan(*value);
}

}  // namespace

bool isRankableFactor(EquivalenceDifference difference, const DuplicateFactor& factor) {
    using D = EquivalenceDifference;
    using F = DuplicateFactor;
    // The payload type alone would not be enough: several differences share one, such as Date for
    // access, creation, modification and play dates.
    if (!(factor.equivalenceDifference() == difference)) return false;
    switch (difference.value()) {
        case D::album:
        case D::artist:
        case D::extension:
        case D::name:
        case D::path:
        case D::photosUUID:
        // Text differences are tested through text(), the same accessor compareRankableFactors
        // dereferences.
        case D::title: return factor.text().has_value();
        case D::appVersion: return holdsRankable<F::AppVersion>(factor);
        case D::audioBitrate: return holdsRankable<std::uint32_t>(factor);
        case D::camera: return holdsRankable<CameraInfo>(factor);
        case D::cloud: return holdsRankable<F::CloudService>(factor);
        case D::dateOfAccess:
        case D::dateOfCreation:
        case D::dateOfModification:
        case D::playDate: return holdsRankable<Date>(factor);
        case D::duration:
        case D::imageISO: return holdsRankableNumber<double>(factor);
        case D::favorite:
        case D::loved: return holdsRankable<bool>(factor);
        // Only the latitude is tested because only the latitude is compared; a NaN longitude does
        // not make the location unrankable.
        case D::geoLocation: {
            const auto* location = factor.payload<ImageLocation>();
            return location && !std::isnan(location->latitude());
        }
        case D::hardLinkedGroup: return holdsRankable<F::HardLinkedGroup>(factor);
        case D::imageSize: return holdsRankable<ImageSize>(factor);
        case D::playCount: return holdsRankable<std::int64_t>(factor);
        case D::rating: return holdsRankableNumber<float>(factor);
        case D::size: return holdsRankable<F::Size>(factor);
        case D::utiType: return holdsRankable<F::UTIType>(factor);
        case D::software: return holdsRankable<F::Software>(factor);
    }
    // A difference without a case above is unrankable, which keeps it from reaching the assertion
    // at the end of compareRankableFactors.
    return false;
}

// Zero means that the rule cannot separate the values, not that they are equal: two locations on
// the same latitude tie whatever their longitudes. The caller has to break such ties itself.
int compareRankableFactors(EquivalenceDifference difference, const DuplicateFactor& a, const DuplicateFactor& b,
                           const LocalizedTextOrder& texts) {
    using D = EquivalenceDifference;
    using F = DuplicateFactor;
    switch (difference.value()) {
        case D::album:
        case D::artist:
        case D::extension:
        case D::name:
        case D::path:
        case D::photosUUID:
        case D::title: return texts.compare(*a.text(), *b.text());
        case D::appVersion: return appVersionFactorOrder(rankedPayload<F::AppVersion>(a), rankedPayload<F::AppVersion>(b));
        case D::audioBitrate: return descendingFactorOrder(rankedPayload<std::uint32_t>(a), rankedPayload<std::uint32_t>(b));
        case D::camera: return cameraFactorOrder(rankedPayload<CameraInfo>(a), rankedPayload<CameraInfo>(b), texts);
        case D::cloud:
            // Compares the titles, not the enumeration values, so the order follows the names
            // shown and may change with the language.
            return texts.compare(cloudServiceTitle(rankedPayload<F::CloudService>(a)),
                                 cloudServiceTitle(rankedPayload<F::CloudService>(b)));
        case D::dateOfAccess:
        case D::dateOfCreation:
        case D::dateOfModification: return descendingFactorOrder(rankedPayload<Date>(a), rankedPayload<Date>(b));
        case D::duration: return descendingFactorOrder(rankedPayload<double>(a), rankedPayload<double>(b));
        case D::favorite:
        case D::loved: return trueFirstFactorOrder(rankedPayload<bool>(a), rankedPayload<bool>(b));
        case D::geoLocation:
            // Ascending by signed number, so -33.9 comes before 48.8.
            return ascendingFactorOrder(rankedPayload<ImageLocation>(a).latitude(), rankedPayload<ImageLocation>(b).latitude());
        case D::hardLinkedGroup:
            // A value without a group number is still rankable and comes after those that have
            // one.
            return presentFirstFactorOrder(rankedPayload<F::HardLinkedGroup>(a).groupID, rankedPayload<F::HardLinkedGroup>(b).groupID,
                                     [](std::int64_t x, std::int64_t y) { return ascendingFactorOrder(x, y); });
        case D::imageISO: return ascendingFactorOrder(rankedPayload<double>(a), rankedPayload<double>(b));
        case D::imageSize: {
            const auto& x = rankedPayload<ImageSize>(a);
            const auto& y = rankedPayload<ImageSize>(b);
            // Asks in both directions, since one negative answer cannot tell a larger area from an
            // equal one.
            if (ImageSize::isAreaLesser(x, y)) return -1;
            return ImageSize::isAreaLesser(y, x) ? 1 : 0;
        }
        case D::playCount: return descendingFactorOrder(rankedPayload<std::int64_t>(a), rankedPayload<std::int64_t>(b));
        case D::playDate: return ascendingFactorOrder(rankedPayload<Date>(a), rankedPayload<Date>(b));
        case D::rating: return descendingFactorOrder(rankedPayload<float>(a), rankedPayload<float>(b));
        // Only the disk size counts; values that differ elsewhere in the payload tie.
        case D::size: return descendingFactorOrder(rankedPayload<F::Size>(a).diskSize, rankedPayload<F::Size>(b).diskSize);
        case D::utiType: return texts.compare(rankedPayload<F::UTIType>(a).displayable, rankedPayload<F::UTIType>(b).displayable);
        case D::software: return texts.compare(rankedPayload<F::Software>(a).name, rankedPayload<F::Software>(b).name);
    }
    assertUnreachable();
}

}  // namespace quorin
