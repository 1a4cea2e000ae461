#include "platform/image/ImageCodecs.h"

#include "platform/codecs/CodecModule.h"

// Weak: defined only in a program that links the module's objects in; null everywhere else.
extern "C" __attribute__((weak)) const quorin::image::ImageCodecs* quorin_image_codecs_v1();

namespace quorin::image {
namespace {

constexpr const char* kEntrySymbol = "quorin_image_codecs_v1";

}  // namespace

const Result<const ImageCodecs*>& imageCodecs() {
    static const Result<const ImageCodecs*> loaded =
        codecs::linkedOrFoundTable(quorin_image_codecs_v1, kImageCodecsModuleName, kEntrySymbol);
    return loaded;
}

Result<const ImageCodecs*> loadImageCodecs(const std::filesystem::path& moduleFile) {
    return codecs::tableOfEntry<ImageCodecs>(codecs::loadModuleEntry(moduleFile, kEntrySymbol));
}

}  // namespace quorin::image
