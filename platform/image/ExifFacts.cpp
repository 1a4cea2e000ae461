/*
 * Moves a set of EXIF facts into an image's properties: the three maps replace what was there even
 * when absent, while an absent orientation leaves the existing value alone.
 */
#include "platform/image/ExifFacts.h"

#include <utility>

namespace quorin::image {

void mergeExifFacts(ExifFacts facts, ImageProperties& properties) {
    if (facts.orientation) properties.values[key::kOrientation] = *facts.orientation;
    properties.exif = std::move(facts.exif);
    properties.tiff = std::move(facts.tiff);
    properties.gps = std::move(facts.gps);
}

}  // namespace quorin::image
