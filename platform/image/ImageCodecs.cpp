#include "platform/image/ImageCodecs.h"

#include "platform/codecs/CodecModule.h"

// Weak: defined only in a program that links the module's objects in; null everywhere else.
extern "C" __attribute__((weak)) const quorin::image::ImageCodecs* quorin_image_codecs_v1();

namespace quorin::image {
namespace {

using Entry = const ImageCodecs* (*)();
constexpr const char* kEntrySymbol = "quorin_image_codecs_v1";

Result<const ImageCodecs*> imageCodecsOf(Result<void*> entry) {
    if (!entry) return entry.error();
    return reinterpret_cast<Entry>(*entry)();
}

}  // namespace

const Result<const ImageCodecs*>& imageCodecs() {
    static const Result<const ImageCodecs*> loaded =
        quorin_image_codecs_v1 != nullptr
            ? Result<const ImageCodecs*>(quorin_image_codecs_v1())
            : imageCodecsOf(codecs::findModuleEntry(kImageCodecsModuleName, kEntrySymbol));
    return loaded;
}

Result<const ImageCodecs*> loadImageCodecs(const std::filesystem::path& moduleFile) {
    return imageCodecsOf(codecs::loadModuleEntry(moduleFile, kEntrySymbol));
}

}  // namespace quorin::image
