#include "FileModel/Sources/Node/NodeAttributes.h"

#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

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

Result<std::optional<std::int64_t>> decodeOptionalInt64(const archive::Decoder& decoder, const char* key) {
    if (!decoder.contains(key) || decoder.isNil(key)) return std::optional<std::int64_t>();
    auto value = decoder.decodeInt64(key);
    if (!value) return value.error();
    return std::optional<std::int64_t>(*value);
}

}  // namespace

NodeAttributes::NodeAttributes(Fields fields)
    : fields_(std::move(fields)), diskSize_(fields_.diskSize), exactSize_(fields_.exactSize) {}

Result<void> NodeAttributes::encode(archive::Encoder& encoder) const {
    encoder.encodeInt32(kVnodeTypeKey, static_cast<std::int32_t>(fields_.vnodeType));
    tzEncodeObject(encoder, std::optional<QDateTime>(fields_.dateOfCreation), kDateOfCreationKey);
    tzEncodeObject(encoder, fields_.dateOfAccess, kDateOfAccessKey);
    tzEncodeObject(encoder, std::optional<QDateTime>(fields_.dateOfModification), kDateOfModificationKey);
    encoder.encodeInt64(kDiskSizeKey, diskSize());
    encoder.encodeInt64(kExactSizeKey, exactSize());
    encoder.encodeInt64(kNumberOfHardlinksKey, fields_.numberOfHardlinks);
    tzEncodeObject(encoder, fields_.fileResourceID, kFileResourceIDKey);
    encoder.encodeBool(kHasBundleKey, fields_.hasBundle);
    encoder.encodeBool(kIsHiddenKey, fields_.isHidden);
    tzEncodeObject(encoder, fields_.UTIType, kUTITypeKey);
    encoder.encodeBool(kWasReadableKey, fields_.wasReadable);
    encoder.encodeBool(kWasWritableKey, fields_.wasWritable);
    encoder.encodeBool(kWasExecutableKey, fields_.wasExecutable);
    if (fields_.isApplication) {
        encoder.encodeBool(kIsApplicationKey, *fields_.isApplication);
    } else {
        encoder.encodeNil(kIsApplicationKey);
    }
    encodeOptionalInt64(encoder, fields_.modificationTime, kModificationTimeKey);
    encodeOptionalInt64(encoder, fields_.statusChangeTime, kStatusChangeTimeKey);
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

    auto created = tzDecodeDate(decoder, kDateOfCreationKey);
    if (!created) return created.error();
    fields.dateOfCreation = *created;
    auto accessed = tzDecodeOptionalDate(decoder, kDateOfAccessKey);
    if (!accessed) return accessed.error();
    fields.dateOfAccess = *accessed;
    auto modified = tzDecodeDate(decoder, kDateOfModificationKey);
    if (!modified) return modified.error();
    fields.dateOfModification = *modified;

    auto diskSize = decoder.decodeInt64(kDiskSizeKey);
    if (!diskSize) return diskSize.error();
    fields.diskSize = *diskSize;
    auto exactSize = decoder.decodeInt64(kExactSizeKey);
    if (!exactSize) return exactSize.error();
    fields.exactSize = *exactSize;
    auto links = decoder.decodeInt64(kNumberOfHardlinksKey);
    if (!links) return links.error();
    fields.numberOfHardlinks = *links;
    auto resourceID = tzDecodeOptionalData(decoder, kFileResourceIDKey);
    if (!resourceID) return resourceID.error();
    fields.fileResourceID = *resourceID;

    auto hasBundle = decoder.decodeBool(kHasBundleKey);
    if (!hasBundle) return hasBundle.error();
    fields.hasBundle = *hasBundle;
    auto hidden = decoder.decodeBool(kIsHiddenKey);
    if (!hidden) return hidden.error();
    fields.isHidden = *hidden;
    auto uti = tzDecodeOptionalString(decoder, kUTITypeKey);
    if (!uti) return uti.error();
    fields.UTIType = *uti;
    auto readable = decoder.decodeBool(kWasReadableKey);
    if (!readable) return readable.error();
    fields.wasReadable = *readable;
    auto writable = decoder.decodeBool(kWasWritableKey);
    if (!writable) return writable.error();
    fields.wasWritable = *writable;
    auto executable = decoder.decodeBool(kWasExecutableKey);
    if (!executable) return executable.error();
    fields.wasExecutable = *executable;
    if (decoder.contains(kIsApplicationKey) && !decoder.isNil(kIsApplicationKey)) {
        auto application = decoder.decodeBool(kIsApplicationKey);
        if (!application) return application.error();
        fields.isApplication = *application;
    }

    auto modificationTime = decodeOptionalInt64(decoder, kModificationTimeKey);
    if (!modificationTime) return modificationTime.error();
    fields.modificationTime = *modificationTime;
    auto statusChangeTime = decodeOptionalInt64(decoder, kStatusChangeTimeKey);
    if (!statusChangeTime) return statusChangeTime.error();
    fields.statusChangeTime = *statusChangeTime;
    return std::make_shared<NodeAttributes>(std::move(fields));
}

}  // namespace quorin
