/*
 * Packs the facts about one item into a small record, rebuilds the full values on reading, and
 * converts them to and from an archive. The constructor chooses once between two forms: everything
 * inline, or a separate heap record for values that do not fit. Type identifiers and devices are
 * kept as numbers into process-wide tables, so reading them back goes through those tables.
 * decode() ends in the same constructor and encode() reads through the accessors, so the chosen
 * form does not show in the archive.
 */
#include "FileModel/Sources/Node/NodeAttributes.h"

#include <bit>
#include <cstring>
#include <limits>

#include <QTimeZone>

#include "FileModel/Sources/Node/DeviceTable.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// These strings are the archive format: encode() and decode() share them, and changing one makes
// the field unreadable in archives already written. The disk-size key is spelled a second time in
// ArchivedNodeSize.cpp and must stay equal to it.
constexpr const char* kVnodeTypeKey = "vnodeType";
constexpr const char* kDateOfCreationKey = "dateOfCreation";
constexpr const char* kDateOfAccessKey = "dateOfAccess";
constexpr const char* kDateOfModificationKey = "dateOfModification";
constexpr const char* kDiskSizeKey = "diskSize";
constexpr const char* kExactSizeKey = "exactSize";
constexpr const char* kNumberOfHardlinksKey = "numberOfHardlinks";
constexpr const char* kFileResourceIDKey = "fileResourceID";
constexpr const char* kHasBundleKey = "hasBundle";
constexpr const char* kIsHiddenKey = "isHidden";
constexpr const char* kUTITypeKey = "UTIType";
constexpr const char* kWasReadableKey = "wasReadable";
constexpr const char* kWasWritableKey = "wasWritable";
constexpr const char* kWasExecutableKey = "wasExecutable";
constexpr const char* kIsApplicationKey = "isApplication";
constexpr const char* kModificationTimeKey = "modificationTime";
constexpr const char* kStatusChangeTimeKey = "statusChangeTime";

void encodeOptionalInt64(archive::Encoder& encoder, const std::optional<std::int64_t>& value, const char* key) {
    if (value) {
        encoder.encodeInt64(key, *value);
    } else {
        encoder.encodeNil(key);
    }
}

// The presence test comes first because a plain integer read gives 0 for an absent or nil key,
// which could not be told from a stored time of 0.
Result<std::optional<std::int64_t>> decodeOptionalInt64(const archive::Decoder& decoder, const char* key) {
    if (!decoder.contains(key) || decoder.isNil(key)) return std::optional<std::int64_t>();
    auto value = decoder.decodeInt64(key);
    if (!value) return value.error();
    return std::optional<std::int64_t>(*value);
}

constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;

// One copy of the zone serves every date made in it.
const QTimeZone& utcZone() {
    static const QTimeZone zone = QTimeZone::utc();
    return zone;
}

// The millisecond a time in nanoseconds falls in: rounded down, as the walk dates a file from the
// same time, also before 1970.
std::int64_t millisecondOf(NodeAttributes::ExactTime time) {
    // Integer division rounds toward zero, so a negative remainder needs one more step down:
    // 2500000 ns gives 2, -1 ns gives 0 - 1 = -1, and -2000000 ns has no remainder and stays -2.
    return time / kNanosecondsPerMillisecond - (time % kNanosecondsPerMillisecond < 0 ? 1 : 0);
}

// Resource IDs are read on every walked file's way through the scan: on a little-endian machine
// the eight bytes are the value as it is in memory.
std::uint64_t littleEndianValue(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, sizeof value);
    } else {
        // Starts at the highest byte, so that bytes[0] ends up as the lowest eight bits.
        for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
    }
    return value;
}

void writeLittleEndian(std::uint8_t* bytes, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(bytes, &value, sizeof value);
    } else {
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

NodeAttributes::NodeAttributes(Fields fields)
    : stored_{.dateOfCreation = std::move(fields.dateOfCreation),
              .dateOfAccess = fields.dateOfAccess.value_or(QDateTime()),
              .modificationTime = fields.modificationTime.value_or(0),
              .statusChangeTime = fields.statusChangeTime.value_or(0),
              .vnodeType = static_cast<std::uint8_t>(fields.vnodeType),
              .hasBundle = fields.hasBundle,
              .isHidden = fields.isHidden,
              .wasReadable = fields.wasReadable,
              .wasWritable = fields.wasWritable,
              .wasExecutable = fields.wasExecutable,
              .isApplication = fields.isApplication.value_or(false),
              .hasIsApplication = fields.isApplication.has_value(),
              .hasDateOfAccess = fields.dateOfAccess.has_value(),
              .hasModificationTime = fields.modificationTime.has_value(),
              .hasStatusChangeTime = fields.statusChangeTime.has_value()},
      diskSize_(fields.diskSize),
      exactSize_(fields.exactSize) {
    // An absent type gets kNone and counts as fitting. typeNumber is empty only when there is a
    // type and the table has no number for it.
    const auto typeNumber =
        fields.UTIType ? TypeIdentifierTable::shared().numberOf(*fields.UTIType) : std::optional(TypeIdentifierTable::kNone);
    // 65535 still fits; 65536 or a negative count goes to the heap record.
    const bool hardlinksFit = fields.numberOfHardlinks >= 0 && fields.numberOfHardlinks <= std::numeric_limits<std::uint16_t>::max();
    // Three outcomes: true and false both mean that the date can be derived, and only an empty
    // value means that it cannot. The test for restFits below asks whether there is a value, not
    // whether it is true.
    const auto inUTCZone = derivationInUTCZone(fields.dateOfModification, fields.modificationTime);
    const bool resourceIDIsInline = fields.fileResourceID && fields.fileResourceID->size() == kInlineResourceIDSize;
    const bool restFits = typeNumber && hardlinksFit && inUTCZone && (!fields.fileResourceID || resourceIDIsInline);
    // The device takes a slot only when the attributes keep it in one: the table's room is for those.
    std::optional<std::uint8_t> deviceSlot;
    if (restFits && resourceIDIsInline) deviceSlot = DeviceTable::shared().slotOf(littleEndianValue(fields.fileResourceID->data()));
    // The second half covers a full device table: the ID has the usual length but got no slot.
    // Nothing tested above has been moved out of `fields` yet; the moves start below, once the
    // form is settled.
    if (!restFits || (resourceIDIsInline && !deviceSlot)) {
        auto* unusual = new Unusual{std::move(fields.fileResourceID), fields.numberOfHardlinks, std::move(fields.dateOfModification)};
        // The type stays a table number even in this form whenever it has one, which is why
        // typeInUnusual is a flag apart from isUnusual.
        if (typeNumber) {
            stored_.UTIType = *typeNumber;
        } else {
            unusual->UTIType = std::move(fields.UTIType);
            stored_.typeInUnusual = true;
        }
        // The union does not know which member it holds. This pointer and isUnusual must be set
        // together, since the accessors and the destructor go by the flag.
        stored_.identity.unusual = unusual;
        stored_.isUnusual = true;
        return;
    }
    stored_.UTIType = *typeNumber;
    stored_.modificationDateInUTCZone = *inUTCZone;
    stored_.numberOfHardlinks = static_cast<std::uint16_t>(fields.numberOfHardlinks);
    // hasInlineResourceID stays false, so fileResourceID() answers none and the unset slot and
    // inode are not read.
    if (!fields.fileResourceID) return;
    stored_.deviceSlot = *deviceSlot;
    stored_.identity.inode = littleEndianValue(fields.fileResourceID->data() + kDeviceBytes);
    stored_.hasInlineResourceID = true;
}

NodeAttributes::~NodeAttributes() {
    // The attributes own the record. Without the flag the same eight bytes are an inode, not a
    // pointer.
    if (stored_.isUnusual) delete stored_.identity.unusual;
}

QDateTime NodeAttributes::derivedModificationDate(ExactTime time, bool inUTCZone) {
    const auto milliseconds = millisecondOf(time);
    return inUTCZone ? QDateTime::fromMSecsSinceEpoch(milliseconds, utcZone())
                     : QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

std::optional<bool> NodeAttributes::derivationInUTCZone(const QDateTime& date, const std::optional<ExactTime>& time) {
    // The stored time must reproduce the date to the millisecond: 2500000 ns matches a date at 2
    // ms but not one at 3 ms. Without an exact time there is nothing to derive from, so the date
    // is kept as given.
    if (!time || !date.isValid() || date.toMSecsSinceEpoch() != millisecondOf(*time)) return std::nullopt;
    // Qt keeps plain UTC and a UTC time zone as different time specs. Recording which one it was
    // lets the derived date come back in the same form.
    if (date.timeSpec() == Qt::UTC) return false;
    if (date.timeSpec() == Qt::TimeZone && date.timeZone() == utcZone()) return true;
    // A local or offset date may name the same instant, but deriving it would return it in UTC, so
    // it is kept whole.
    return std::nullopt;
}

QDateTime NodeAttributes::dateOfModification() const {
    if (stored_.isUnusual) return stored_.identity.unusual->dateOfModification;
    return derivedModificationDate(stored_.modificationTime, stored_.modificationDateInUTCZone);
}

std::optional<archive::Bytes> NodeAttributes::fileResourceID() const {
    if (stored_.isUnusual) return stored_.identity.unusual->resourceID;
    if (!stored_.hasInlineResourceID) return std::nullopt;
    archive::Bytes bytes(kInlineResourceIDSize);
    // Reverses the constructor's split: bytes 0 to 7 are the device looked up by its slot, bytes 8
    // to 15 the inode.
    writeLittleEndian(bytes.data(), DeviceTable::shared().device(stored_.deviceSlot));
    writeLittleEndian(bytes.data() + kDeviceBytes, stored_.identity.inode);
    return bytes;
}

Result<void> NodeAttributes::encode(archive::Encoder& encoder) const {
    encoder.encodeInt32(kVnodeTypeKey, static_cast<std::int32_t>(vnodeType()));
    tzEncodeObject(encoder, std::optional<QDateTime>(stored_.dateOfCreation), kDateOfCreationKey);
    tzEncodeObject(encoder, dateOfAccess(), kDateOfAccessKey);
    tzEncodeObject(encoder, std::optional<QDateTime>(dateOfModification()), kDateOfModificationKey);
    encoder.encodeInt64(kDiskSizeKey, diskSize());
    encoder.encodeInt64(kExactSizeKey, exactSize());
    encoder.encodeInt64(kNumberOfHardlinksKey, numberOfHardlinks());
    tzEncodeObject(encoder, fileResourceID(), kFileResourceIDKey);
    encoder.encodeBool(kHasBundleKey, stored_.hasBundle);
    encoder.encodeBool(kIsHiddenKey, stored_.isHidden);
    tzEncodeObject(encoder, UTIType(), kUTITypeKey);
    encoder.encodeBool(kWasReadableKey, stored_.wasReadable);
    encoder.encodeBool(kWasWritableKey, stored_.wasWritable);
    encoder.encodeBool(kWasExecutableKey, stored_.wasExecutable);
    if (stored_.hasIsApplication) {
        encoder.encodeBool(kIsApplicationKey, stored_.isApplication);
    } else {
        // Nil keeps "not known" apart from false; decode() leaves the field empty when it meets
        // it.
        encoder.encodeNil(kIsApplicationKey);
    }
    encodeOptionalInt64(encoder, modificationTime(), kModificationTimeKey);
    encodeOptionalInt64(encoder, statusChangeTime(), kStatusChangeTimeKey);
    return {};
}

Result<std::shared_ptr<NodeAttributes>> NodeAttributes::decode(archive::Decoder& decoder) {
    Fields fields;
    auto rawType = decoder.decodeInt32(kVnodeTypeKey);
    if (!rawType) return rawType.error();
    auto vnodeType = vnodeTypeFromRawValue(*rawType);
    if (!vnodeType) {
        return archive::archiveError(archive::kOutOfRange,
                                     "NodeAttributes: vnode type " + std::to_string(*rawType) + " is not 1, 2 or 5");
    }
    fields.vnodeType = *vnodeType;

    std::optional<Error> failure;
    // Keeps the first failure and ignores later results. The arguments are evaluated before the
    // call, so the remaining reads still run after a failure, but their values no longer reach
    // `fields`.
    auto take = [&failure](auto result, auto& into) {
        if (failure) return;
        if (!result) {
            failure = result.error();
        } else {
            into = std::move(*result);
        }
    };
    take(tzDecodeDate(decoder, kDateOfCreationKey), fields.dateOfCreation);
    take(tzDecodeOptionalDate(decoder, kDateOfAccessKey), fields.dateOfAccess);
    take(tzDecodeDate(decoder, kDateOfModificationKey), fields.dateOfModification);
    take(decoder.decodeInt64(kDiskSizeKey), fields.diskSize);
    take(decoder.decodeInt64(kExactSizeKey), fields.exactSize);
    // Read at full width and not checked here: a count beyond 16 bits is legal and makes the
    // constructor use the heap record.
    take(decoder.decodeInt64(kNumberOfHardlinksKey), fields.numberOfHardlinks);
    take(tzDecodeOptionalData(decoder, kFileResourceIDKey), fields.fileResourceID);
    take(decoder.decodeBool(kHasBundleKey), fields.hasBundle);
    take(decoder.decodeBool(kIsHiddenKey), fields.isHidden);
    take(tzDecodeOptionalString(decoder, kUTITypeKey), fields.UTIType);
    take(decoder.decodeBool(kWasReadableKey), fields.wasReadable);
    take(decoder.decodeBool(kWasWritableKey), fields.wasWritable);
    take(decoder.decodeBool(kWasExecutableKey), fields.wasExecutable);
    if (decoder.contains(kIsApplicationKey) && !decoder.isNil(kIsApplicationKey)) {
        take(decoder.decodeBool(kIsApplicationKey), fields.isApplication);
    }
    take(decodeOptionalInt64(decoder, kModificationTimeKey), fields.modificationTime);
    take(decodeOptionalInt64(decoder, kStatusChangeTimeKey), fields.statusChangeTime);
    if (failure) return *failure;
    // No partly filled attributes are built: this is reached only when each read above has
    // succeeded.
    return std::make_shared<NodeAttributes>(std::move(fields));
}

}  // namespace quorin
