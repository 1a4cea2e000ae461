/*
 * Builds, compares, orders and hashes the value a copy has for one difference. A maker pairs the
 * difference with a payload of the matching type; operator==, operator< and hash then branch on
 * the difference and read the payload back through part. Path, name and extension can hold a
 * pointer to the copy's facts instead of a string, and their text is then read when needed.
 * Equality is coarser than the stored value for several differences and hash has to follow it, so
 * a change to one calls for checking the other. Type payloads come from a process-wide table
 * guarded by a mutex.
 */
#include "FileServices/Sources/Differences/DuplicateFactor.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "FileServices/Sources/Differences/DuplicateNodeFacts.h"
#include "FileModel/Sources/Text/UnicodeText.h"
#include "Tools/Sources/ToolsAssertions.h"
#include "Tools/Sources/TypeConformanceCache.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

using D = EquivalenceDifference;

// Reads the payload as T and stops the program when the factor holds another type, so the
// comparisons below need no null checks.
template <typename T>
const T& part(const DuplicateFactor& factor) {
    const T* value = factor.payload<T>();
    // Every maker pairs its case with its payload type; a mismatch cannot be built.
    if (!value) assertUnreachable();
    return *value;
}

// Integer division drops the remainder: 128000 and 128999 both give 128. Equality, order and hash
// all go through this function, which keeps them in agreement.
std::uint32_t kilobits(std::uint32_t bitRate) { return bitRate / 1000; }

// The gap is rounded to whole seconds, with halves going up: 0.4 rounds to 0 and counts as equal,
// 0.5 rounds to 1 and does not.
bool durationsEqual(double a, double b) { return std::round(std::fabs(a - b)) < 1.0; }

// Returns a reference either to the argument's own value or to the static zero, so the argument
// has to outlive the result.
const Version& versionOrZero(const std::optional<Version>& version) {
    static const Version zero({0});
    return version ? *version : zero;
}

// The result depends on the order in which values are folded in, so a hash over several fields
// must take them in one fixed order.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// -0.0 and 0.0 compare equal and must hash alike.
std::size_t hashDouble(double value) { return std::hash<double>()(value == 0.0 ? 0.0 : value); }

// One type payload for each distinct type in use: every copy in a scan's groups has a type factor,
// and a scan's files have few distinct types. Held weakly; expired entries are dropped when the
// table has doubled since they last were, so it stays within twice the types in use. Payloads are
// never changed, so sharing one cannot be seen. Safe from any thread.
class SharedTypePayloads {
public:
    // A function-local static is initialized once, even when several threads arrive here first
    // together.
    static SharedTypePayloads& shared() {
        static SharedTypePayloads payloads;
        return payloads;
    }

    // Returns the live payload for a type or makes a new one. The lock covers the lookup and the
    // insertion together, so two threads asking for the same type at once receive the same
    // payload.
    std::shared_ptr<const DuplicateFactor::UTIType> payload(const std::string& type) {
        std::lock_guard lock(mutex_);
        // This creates an empty entry for a new type, and locking an empty weak pointer fails just
        // as locking an expired one does, so both cases go on to make a payload.
        auto& slot = payloads_[type];
        if (auto kept = slot.lock()) return kept;
        const bool isRaw = TZUTType::isType(type, DuplicateFactor::rawImageUTIType());
        // The first field becomes the common raw image type for a raw image, while the second
        // keeps the type as given. Two raw formats therefore still have separate entries in the
        // table, whose key is the given type.
        auto made = std::make_shared<const DuplicateFactor::UTIType>(
            DuplicateFactor::UTIType{isRaw ? DuplicateFactor::rawImageUTIType() : type, type});
        // The slot is filled before the sweep below, and made keeps the payload alive meanwhile.
        // Swept first, the new entry would count as expired and the reference to it would dangle.
        slot = made;
        if (payloads_.size() >= sweepAt_) {
            std::erase_if(payloads_, [](const auto& entry) { return entry.second.expired(); });
            // The next limit is set from what survived. If 50 of 64 entries are still in use, the
            // next sweep comes at 100; if 10 are, the floor keeps it at 64.
            sweepAt_ = std::max(kSweepFloor, 2 * payloads_.size());
        }
        return made;
    }

private:
    // Without a floor, a table with few live entries would be swept again after a handful of
    // insertions.
    static constexpr std::size_t kSweepFloor = 64;
    std::mutex mutex_;
    std::unordered_map<std::string, std::weak_ptr<const DuplicateFactor::UTIType>> payloads_;
    std::size_t sweepAt_ = kSweepFloor;
};

// None hashes like an empty byte string. The two are unequal but may share a hash, and equality
// tells them apart.
std::size_t hashBytes(const std::optional<DuplicateFactor::Bytes>& bytes) {
    if (!bytes) return std::hash<std::string_view>()(std::string_view());
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace

const std::string& DuplicateFactor::rawImageUTIType() {
    static const std::string type = types::identifiers::rawImage;
    return type;
}

DuplicateFactor DuplicateFactor::album(std::string value) { return {D::album, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::appVersion(std::optional<Version> value, std::string stringRepresentation) {
    return {D::appVersion, boxed(AppVersion{std::move(value), std::move(stringRepresentation)})};
}
DuplicateFactor DuplicateFactor::artist(std::string value) { return {D::artist, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::audioBitrate(std::uint32_t value) {
    // Naming the alternative fixes which of the variant's number types is stored. The type matters
    // because part asks for exactly this one when the factor is read.
    return {D::audioBitrate, Payload(std::in_place_type<std::uint32_t>, value)};
}
DuplicateFactor DuplicateFactor::camera(CameraInfo value) {
    return {D::camera, boxed(std::move(value))};
}
DuplicateFactor DuplicateFactor::cloud(CloudService value) { return {D::cloud, Payload(value)}; }
DuplicateFactor DuplicateFactor::dateOfAccess(Date value) { return {D::dateOfAccess, Payload(value)}; }
DuplicateFactor DuplicateFactor::dateOfCreation(Date value) { return {D::dateOfCreation, Payload(value)}; }
DuplicateFactor DuplicateFactor::dateOfModification(Date value) { return {D::dateOfModification, Payload(value)}; }
DuplicateFactor DuplicateFactor::duration(double seconds) {
    return {D::duration, Payload(std::in_place_type<double>, seconds)};
}
DuplicateFactor DuplicateFactor::extension(std::string value) { return {D::extension, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::favorite(bool value) { return {D::favorite, Payload(std::in_place_type<bool>, value)}; }
DuplicateFactor DuplicateFactor::geoLocation(ImageLocation value) { return {D::geoLocation, boxed(std::move(value))}; }
// The group number is extra information: equality and hash look at the resource identifier alone.
DuplicateFactor DuplicateFactor::hardLinkedGroup(std::optional<Bytes> fileResourceID, std::optional<std::int64_t> groupID) {
    return {D::hardLinkedGroup, boxed(HardLinkedGroup{std::move(fileResourceID), groupID})};
}
DuplicateFactor DuplicateFactor::imageISO(double value) {
    return {D::imageISO, Payload(std::in_place_type<double>, value)};
}
DuplicateFactor DuplicateFactor::imageSize(ImageSize value) { return {D::imageSize, Payload(value)}; }
DuplicateFactor DuplicateFactor::loved(bool value) { return {D::loved, Payload(std::in_place_type<bool>, value)}; }
DuplicateFactor DuplicateFactor::name(std::string value) { return {D::name, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::path(std::string value) { return {D::path, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::path(std::shared_ptr<const DuplicateNodeFacts> node) { return fromFacts(D::path, std::move(node)); }
DuplicateFactor DuplicateFactor::name(std::shared_ptr<const DuplicateNodeFacts> node) { return fromFacts(D::name, std::move(node)); }
DuplicateFactor DuplicateFactor::extension(std::shared_ptr<const DuplicateNodeFacts> node) {
    return fromFacts(D::extension, std::move(node));
}

// Shares ownership of the facts, so they live at least as long as the factor. A null node stops
// the program here, which lets readText use the pointer unchecked. Another difference built this
// way would also need its own branch in readText.
DuplicateFactor DuplicateFactor::fromFacts(EquivalenceDifference difference, std::shared_ptr<const DuplicateNodeFacts> node) {
    if (!node) assertUnreachable();
    return {difference, Payload(NodeText{std::move(node)})};
}

std::string DuplicateFactor::readText() const {
    const auto* facts = std::get_if<NodeText>(&payload_);
    if (!facts) return {};
    switch (difference_.value()) {
        case D::path:
            return facts->node->path();
        case D::name:
            return std::string(facts->node->relativeName());
        case D::extension:
            // A file without an extension reads as empty text, not as none.
            return facts->node->pathExtension().value_or(std::string());
        default:
            assertUnreachable();
    }
}

// Looks for a stored string first and then for facts to read from. None means that the payload is
// not text at all, which differs from a text that is empty.
std::optional<std::string> DuplicateFactor::text() const {
    if (const auto* text = payload<std::string>()) return *text;
    if (std::holds_alternative<NodeText>(payload_)) return readText();
    return std::nullopt;
}
DuplicateFactor DuplicateFactor::photosUUID(std::string value) { return {D::photosUUID, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::playCount(std::int64_t value) {
    return {D::playCount, Payload(std::in_place_type<std::int64_t>, value)};
}
DuplicateFactor DuplicateFactor::playDate(Date value) { return {D::playDate, Payload(value)}; }
DuplicateFactor DuplicateFactor::rating(float value) { return {D::rating, Payload(std::in_place_type<float>, value)}; }
DuplicateFactor DuplicateFactor::size(std::int64_t diskSize, std::int64_t exactSize) {
    return {D::size, Payload(Size{diskSize, exactSize})};
}
DuplicateFactor DuplicateFactor::title(std::string value) { return {D::title, boxed(std::move(value))}; }
DuplicateFactor DuplicateFactor::utiType(const std::string& type) {
    // The payload comes from the shared table instead of being boxed anew, so factors of the same
    // type point to one object.
    return {D::utiType, Payload(Boxed<UTIType>{SharedTypePayloads::shared().payload(type)})};
}
DuplicateFactor DuplicateFactor::software(std::string name, std::set<std::string> sameInstantSoftware,
                                          std::set<std::string> groupSoftware) {
    return {D::software, boxed(Software{std::move(name), std::move(sameInstantSoftware), std::move(groupSoftware)})};
}

// The arrangement is a label relative to the group and takes no part in operator==, operator< or
// hash, so setting it does not change how factors compare. A difference that cannot be ordered
// stops the program.
void DuplicateFactor::setArrangementFactor(ArrangementFactor arrangement) {
    if (!difference_.isArrangable()) assertUnreachable();
    arrangement_ = static_cast<PackedArrangement>(rawValue(arrangement));
}

// Factors of different differences are simply unequal. Within one difference the rule depends on
// the case, and some cases ignore part of the payload.
bool operator==(const DuplicateFactor& a, const DuplicateFactor& b) {
    if (!(a.difference_ == b.difference_)) return false;
    using F = DuplicateFactor;
    // The text cases and the date cases are told by their payload; a text may be kept or read from facts.
    if (a.holdsText()) {
        if (!b.holdsText()) assertUnreachable();
        return a.withText([&](std::string_view x) { return b.withText([&](std::string_view y) { return canonicallyEqual(x, y); }); });
    }
    if (const auto* date = a.payload<Date>()) return *date == part<Date>(b);
    switch (a.difference_.value()) {
        case D::appVersion: {
            const auto& x = part<F::AppVersion>(a).value;
            const auto& y = part<F::AppVersion>(b).value;
            // Two missing versions are equal, and a missing one never equals a present one. The
            // text representation is not compared.
            if (!x || !y) return !x && !y;
            return *x == *y;
        }
        case D::audioBitrate:
            return kilobits(part<std::uint32_t>(a)) == kilobits(part<std::uint32_t>(b));
        case D::camera:
            return part<CameraInfo>(a) == part<CameraInfo>(b);
        case D::cloud:
            return part<F::CloudService>(a) == part<F::CloudService>(b);
        case D::duration:
            return durationsEqual(part<double>(a), part<double>(b));
        case D::favorite:
        case D::loved:
            return part<bool>(a) == part<bool>(b);
        case D::geoLocation: {
            // Copies of one picture are at one place whatever altitude their files record.
            const auto& x = part<ImageLocation>(a);
            const auto& y = part<ImageLocation>(b);
            return x.latitude() == y.latitude() && x.longitude() == y.longitude();
        }
        case D::hardLinkedGroup:
            return part<F::HardLinkedGroup>(a).fileResourceID == part<F::HardLinkedGroup>(b).fileResourceID;
        case D::imageISO:
            return part<double>(a) == part<double>(b);
        case D::imageSize: {
            return part<ImageSize>(a) == part<ImageSize>(b);
        }
        case D::playCount:
            return part<std::int64_t>(a) == part<std::int64_t>(b);
        case D::rating:
            return part<float>(a) == part<float>(b);
        case D::size:
            // Only the size on disk counts; files with different exact sizes are equal when they
            // take up the same space.
            return part<F::Size>(a).diskSize == part<F::Size>(b).diskSize;
        case D::utiType:
            // Comparing the processable type makes two raw images equal even when their own
            // formats differ.
            return canonicallyEqual(part<F::UTIType>(a).processable, part<F::UTIType>(b).processable);
        case D::software:
            return canonicallyEqual(part<F::Software>(a).name, part<F::Software>(b).name);
        default:
            // Text and date differences were handled above the switch. A newly added difference
            // with another payload ends up here until it gets a branch, and it needs one in hash
            // too.
            assertUnreachable();
    }
}

// Orders two factors of the same difference, and unlike equality it stops the program when the
// differences do not match. Differences without an order, such as album or camera, stop it as
// well.
bool operator<(const DuplicateFactor& a, const DuplicateFactor& b) {
    if (!(a.difference_ == b.difference_)) assertUnreachable();
    using F = DuplicateFactor;
    if (const auto* date = a.payload<Date>()) return *date < part<Date>(b);
    switch (a.difference_.value()) {
        case D::appVersion:
            // A missing version ranks as version 0, below any higher version.
            return versionOrZero(part<F::AppVersion>(a).value) < versionOrZero(part<F::AppVersion>(b).value);
        case D::audioBitrate:
            return kilobits(part<std::uint32_t>(a)) < kilobits(part<std::uint32_t>(b));
        case D::duration:
        case D::imageISO:
            // Durations are ordered by their exact seconds although equality has a tolerance: 10.0
            // is less than 10.3 and also equal to it. Callers that need distinct values must test
            // equality as well, as differsInArrangement does for its extremes.
            return part<double>(a) < part<double>(b);
        case D::imageSize:
            return ImageSize::isAreaLesser(part<ImageSize>(a), part<ImageSize>(b));
        case D::playCount:
            return part<std::int64_t>(a) < part<std::int64_t>(b);
        case D::rating:
            return part<float>(a) < part<float>(b);
        case D::size:
            return part<F::Size>(a).diskSize < part<F::Size>(b).diskSize;
        default:
            assertUnreachable();
    }
}

// Equal factors must give equal hashes, so each branch may use only what operator== compares and
// has to normalize it the same way. The difference seeds the hash, which sets apart equal payloads
// such as a favorite and a loved flag.
std::size_t DuplicateFactor::hash() const {
    const std::size_t seed = std::hash<int>()(difference_.rawValue());
    if (holdsText()) return combine(seed, withText([](std::string_view text) { return canonicalHash(text); }));
    if (const auto* date = payload<Date>()) return combine(seed, std::hash<Date::rep>()(date->time_since_epoch().count()));
    switch (difference_.value()) {
        case D::appVersion:
            // A missing version and version 0 share a hash though they are unequal, which a hash
            // is allowed to do.
            return combine(seed, versionOrZero(part<AppVersion>(*this).value).hash());
        case D::audioBitrate:
            return combine(seed, std::hash<std::uint32_t>()(kilobits(part<std::uint32_t>(*this))));
        case D::camera: {
            const auto& camera = part<CameraInfo>(*this);
            std::hash<std::optional<std::string>> hashText;
            return combine(combine(combine(seed, hashText(camera.manufacturer())), hashText(camera.model())),
                           hashText(camera.serial()));
        }
        case D::cloud:
            return combine(seed, std::hash<int>()(static_cast<int>(part<CloudService>(*this))));
        case D::duration:
            // Equal within half a second is not transitive; only a constant never separates equals.
            return seed;
        case D::favorite:
        case D::loved:
            return combine(seed, std::hash<bool>()(part<bool>(*this)));
        case D::geoLocation: {
            const auto& location = part<ImageLocation>(*this);
            // Altitude is left out because equality ignores it; including it would give equal
            // locations different hashes.
            return combine(combine(seed, hashDouble(location.latitude())), hashDouble(location.longitude()));
        }
        case D::hardLinkedGroup:
            return combine(seed, hashBytes(part<HardLinkedGroup>(*this).fileResourceID));
        case D::imageISO:
            return combine(seed, hashDouble(part<double>(*this)));
        case D::imageSize:
            return combine(seed, part<ImageSize>(*this).hash());
        case D::playCount:
            return combine(seed, std::hash<std::int64_t>()(part<std::int64_t>(*this)));
        case D::rating: {
            const float value = part<float>(*this);
            // Turns -0.0 into 0.0 for the same reason as hashDouble does.
            return combine(seed, std::hash<float>()(value == 0.0F ? 0.0F : value));
        }
        case D::size:
            return combine(seed, std::hash<std::int64_t>()(part<Size>(*this).diskSize));
        case D::utiType:
            return combine(seed, canonicalHash(part<UTIType>(*this).processable));
        case D::software:
            return combine(seed, canonicalHash(part<Software>(*this).name));
        default:
            assertUnreachable();
    }
}

}  // namespace quorin
