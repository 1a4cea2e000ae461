/*
 * Makes image facts with a checked pixel size and moves them into and out of an archive. make()
 * and decode() both refuse a size outside the image limits with the same error, as the constructor
 * itself checks nothing. Code that builds an ImageInfo directly has to see to the size itself.
 */
#include "FileModel/Sources/ItemInfo/ImageInfo.h"

#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TypeConformanceCache.h"
#include "platform/types/TypeRegistry.h"

namespace quorin {

namespace {

// Shared by make() and decode(), so both report a bad size with the same domain, code and wording.
Error sizeOutOfLimits(const ImageSize& size) {
    return Error("FileModel.ImageInfo", 1,
                 "Image size " + std::to_string(size.width) + " x " + std::to_string(size.height) + " is out of limits");
}

}  // namespace

Result<ImageInfoPtr> ImageInfo::make(Facts facts) {
    if (!facts.size.isWithinImageLimits()) return sizeOutOfLimits(facts.size);
    return ImageInfoPtr(std::make_shared<const ImageInfo>(std::move(facts)));
}

bool ImageInfo::acceptsUTIType(std::string_view utiType) { return TZUTType::isType(utiType, types::identifiers::image); }

Result<void> ImageInfo::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kCameraInfoKey, facts_.cameraInfo);
    tzEncodeObject(encoder, facts_.creationDate, kCreationDateKey);
    // A plain integer has no nil, so -1 stands for absent. Zero is a real value and has to stay
    // distinct from it.
    encoder.encodeInt64(kCreationMsecKey, facts_.creationMsec.value_or(-1));
    tzEncodeObject(encoder, facts_.softwareName, kSoftwareNameKey);
    encoder.encodeObject(kLocationKey, facts_.location);
    tzEncodeJSONConvertableObject(encoder, facts_.size, kSizeKey);
    return {};
}

Result<std::shared_ptr<ImageInfo>> ImageInfo::decode(archive::Decoder& decoder) {
    Facts facts;
    auto camera = tzDecodeOptionalObject<CameraInfo>(decoder, kCameraInfoKey);
    if (!camera) return camera.error();
    facts.cameraInfo = *camera;
    auto date = tzDecodeOptionalDate(decoder, kCreationDateKey);
    if (!date) return date.error();
    facts.creationDate = *date;
    auto msec = decoder.decodeInt64(kCreationMsecKey);
    if (!msec) return msec.error();
    // Reverses the mark set by encode(): -1 leaves the fact absent, while 0 and 250 are kept as
    // they are.
    if (*msec >= 0) facts.creationMsec = *msec;
    auto software = tzDecodeOptionalString(decoder, kSoftwareNameKey);
    if (!software) return software.error();
    facts.softwareName = *software;
    auto location = tzDecodeOptionalObject<ImageLocation>(decoder, kLocationKey);
    if (!location) return location.error();
    facts.location = *location;
    auto size = tzDecodeJSONConvertableObject<ImageSize>(decoder, kSizeKey);
    if (!size) return size.error();
    // The object is built below without make(), so the limits are tested here again; otherwise an
    // archive could bring in a size that make() refuses.
    if (!size->isWithinImageLimits()) return sizeOutOfLimits(*size);
    facts.size = *size;
    return std::make_shared<ImageInfo>(std::move(facts));
}

}  // namespace quorin
