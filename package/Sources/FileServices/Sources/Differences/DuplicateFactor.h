#pragma once
// One copy's own value of one difference: a tagged variant with one case per
// EquivalenceDifference, in the same order. The twelve orderable cases (isArrangable) also carry
// an ArrangementFactor, which never takes part in equality, order or hash.
//
// A path, name or extension factor made from a copy's facts keeps the facts and reads its text from
// them whenever it is compared or read (text()): every copy of every group has these three factors,
// a deep file's path is thousands of bytes, and the facts hold the name already. The facts give the
// same answers for as long as they are shared.
//
// Equality (only between factors of one case):
//   texts                  the same Unicode text up to canonical equivalence; letter case matters
//   appVersion             both versions absent, or both present and equal (1 == 1.0)
//   audioBitrate           value / 1000 equal (integer division)
//   duration               |a - b| rounded half away from zero is below 1 (within half a second)
//   geoLocation            equal coordinates
//   hardLinkedGroup        resource identifiers equal (both absent, or equal bytes); group ignored
//   imageSize              width and height equal
//   size                   disk sizes equal (exact size ignored)
//   utiType                processable types equal
//   software               names equal (the two sets ignored)
//   every other case       payloads equal
// Order (`<`), only between two factors of one orderable case: versions (an absent one counts as
// version 0), bit rates by value / 1000, dates earlier first, durations, ISO, play counts and
// ratings by value, image sizes by area (computed in 128 bits, so it cannot overflow), sizes by
// disk size. Asking for the order of other factors is a programming error and stops the program.
//
// Order and equality need not agree (durations are ordered exactly but equal within half a
// second); callers apply each as it stands. The hash follows equality: it combines the case with
// the compared part of the payload (a constant for durations, which no exact hash could follow).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "FileServices/Sources/Autoselection/ArrangementFactor.h"
#include "FileServices/Sources/Differences/EquivalenceDifference.h"
#include "FileModel/Sources/ItemInfo/CameraInfo.h"
#include "FileModel/Sources/ItemInfo/ImageLocation.h"
#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "Tools/Sources/Version.h"
#include "base/Sources/DateExtensions.h"

namespace quorin {

class DuplicateNodeFacts;

class DuplicateFactor {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct AppVersion {
        std::optional<Version> value;     // the bundle's arrangeable version
        std::string stringRepresentation;  // the version shown to the user
    };
    enum class CloudService { dropbox, iCloudDrive, googleDrive, oneDrive };
    struct HardLinkedGroup {
        std::optional<Bytes> fileResourceID;   // identifies the file's storage
        std::optional<std::int64_t> groupID;   // assigned by the differences detection
    };
    struct Size {
        std::int64_t diskSize = 0;
        std::int64_t exactSize = 0;
    };
    struct UTIType {
        std::string processable;  // the type, with every camera-raw type replaced by the camera-raw type
        std::string displayable;  // the copy's own type
    };
    struct Software {
        std::string name;
        std::set<std::string> sameInstantSoftware;  // of the other copies created at the same instant
        std::set<std::string> groupSoftware;        // of every copy of the group, this one's included
    };

    // The camera-raw image type every raw format conforms to.
    static const std::string& rawImageUTIType();

    static DuplicateFactor album(std::string value);
    static DuplicateFactor appVersion(std::optional<Version> value, std::string stringRepresentation);
    static DuplicateFactor artist(std::string value);
    static DuplicateFactor audioBitrate(std::uint32_t value);
    static DuplicateFactor camera(CameraInfo value);
    static DuplicateFactor cloud(CloudService value);
    static DuplicateFactor dateOfAccess(Date value);
    static DuplicateFactor dateOfCreation(Date value);
    static DuplicateFactor dateOfModification(Date value);
    static DuplicateFactor duration(double seconds);
    static DuplicateFactor extension(std::string value);
    // The extension the facts give (they must give one), read from them when needed.
    static DuplicateFactor extension(std::shared_ptr<const DuplicateNodeFacts> node);
    static DuplicateFactor favorite(bool value);
    static DuplicateFactor geoLocation(ImageLocation value);
    static DuplicateFactor hardLinkedGroup(std::optional<Bytes> fileResourceID, std::optional<std::int64_t> groupID);
    static DuplicateFactor imageISO(double value);
    static DuplicateFactor imageSize(ImageSize value);
    static DuplicateFactor loved(bool value);
    static DuplicateFactor name(std::string value);
    // The name the facts give, read from them when needed instead of kept.
    static DuplicateFactor name(std::shared_ptr<const DuplicateNodeFacts> node);
    static DuplicateFactor path(std::string value);
    // The path the facts give, read from them when needed instead of kept.
    static DuplicateFactor path(std::shared_ptr<const DuplicateNodeFacts> node);
    static DuplicateFactor photosUUID(std::string value);
    static DuplicateFactor playCount(std::int64_t value);
    static DuplicateFactor playDate(Date value);
    static DuplicateFactor rating(float value);
    static DuplicateFactor size(std::int64_t diskSize, std::int64_t exactSize);
    static DuplicateFactor title(std::string value);
    // `processable` is derived from the type as described above; factors of one type share one payload.
    static DuplicateFactor utiType(const std::string& type);
    static DuplicateFactor software(std::string name, std::set<std::string> sameInstantSoftware = {},
                                    std::set<std::string> groupSoftware = {});

    EquivalenceDifference equivalenceDifference() const { return difference_; }

    // Undefined for the cases that carry none.
    ArrangementFactor arrangementFactor() const { return static_cast<ArrangementFactor>(arrangement_); }
    // Only for the twelve orderable cases; on any other case it stops the program.
    void setArrangementFactor(ArrangementFactor arrangement);

    // The payload when it is of type T: std::string (texts), bool (favorite, loved), Date (the
    // dates), double (duration, imageISO), std::int64_t (playCount), float (rating), std::uint32_t
    // (audioBitrate), CameraInfo (camera), ImageLocation (geoLocation), or one of the records above.
    template <typename T>
    const T* payload() const {
        if constexpr (isBoxed<T>) {
            const auto* boxed = std::get_if<Boxed<T>>(&payload_);
            return boxed ? boxed->value.get() : nullptr;
        } else {
            return std::get_if<T>(&payload_);
        }
    }
    // The text of a text case, one read from facts included; none for every other case.
    std::optional<std::string> text() const;

    friend bool operator==(const DuplicateFactor& a, const DuplicateFactor& b);
    // Both factors of one orderable case; anything else stops the program.
    friend bool operator<(const DuplicateFactor& a, const DuplicateFactor& b);
    friend bool operator>(const DuplicateFactor& a, const DuplicateFactor& b) { return b < a; }
    friend bool operator<=(const DuplicateFactor& a, const DuplicateFactor& b) { return !(b < a); }
    friend bool operator>=(const DuplicateFactor& a, const DuplicateFactor& b) { return !(a < b); }

    std::size_t hash() const;

private:
    // The facts a path, name or extension is read from; the case says which.
    struct NodeText {
        std::shared_ptr<const DuplicateNodeFacts> node;
    };
    // Every payload larger than two words is kept out of line, texts included, so a factor is three
    // words: a scan keeps the factors of each copy in its groups that its facts do not give again
    // (DuplicateFactors), and the common texts (path, name, extension) are read from the facts.
    // Never changed once made, so copies of a factor share them.
    template <typename T>
    struct Boxed {
        std::shared_ptr<const T> value;
    };
    template <typename T>
    static constexpr bool isBoxed = std::is_same_v<T, std::string> || std::is_same_v<T, AppVersion> ||
                                    std::is_same_v<T, CameraInfo> || std::is_same_v<T, ImageLocation> ||
                                    std::is_same_v<T, HardLinkedGroup> || std::is_same_v<T, UTIType> ||
                                    std::is_same_v<T, Software>;
    using Payload = std::variant<Boxed<std::string>, bool, Date, double, std::int64_t, float, std::uint32_t, Boxed<AppVersion>,
                                 Boxed<CameraInfo>, CloudService, Boxed<ImageLocation>, Boxed<HardLinkedGroup>, ImageSize, Size,
                                 Boxed<UTIType>, Boxed<Software>, NodeText>;
    // The arrangement's raw values (1, 2, 3 and -100) fit a byte, which packs beside the difference.
    using PackedArrangement = std::int8_t;

    DuplicateFactor(EquivalenceDifference difference, Payload payload) : payload_(std::move(payload)), difference_(difference) {}
    template <typename T>
    static Payload boxed(T value) {
        return Payload(Boxed<T>{std::make_shared<const T>(std::move(value))});
    }
    static DuplicateFactor fromFacts(EquivalenceDifference difference, std::shared_ptr<const DuplicateNodeFacts> node);
    bool holdsText() const { return payload<std::string>() || std::holds_alternative<NodeText>(payload_); }
    // The text of a text case handed to `use` as a view: a kept text is not copied, one read from
    // the facts lives for the call.
    template <typename Use>
    auto withText(Use&& use) const {
        if (const auto* text = payload<std::string>()) return use(std::string_view(*text));
        const std::string read = readText();
        return use(std::string_view(read));
    }
    // The text of a case read from facts; "" for every other case.
    std::string readText() const;

    // The variant's index takes one byte of its last word: the arrangement and the difference live
    // in the rest of that word (an overlapping member's padding may be reused), not in a fourth.
    // The payload must only ever be made and assigned as a value, never copied as raw bytes of
    // its full size, which would overwrite them.
    [[no_unique_address]] Payload payload_;
    PackedArrangement arrangement_ = static_cast<PackedArrangement>(ArrangementFactor::undefined);
    EquivalenceDifference difference_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::DuplicateFactor> {
    std::size_t operator()(const quorin::DuplicateFactor& factor) const noexcept { return factor.hash(); }
};
