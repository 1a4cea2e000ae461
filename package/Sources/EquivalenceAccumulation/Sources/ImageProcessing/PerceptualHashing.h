#pragma once
// Whether a scanned image gets perceptual hashes, and the thumbnail they are made from.
//
// An image is hashed only when similar-image matching is on, its extension (lower-cased) is not
// excluded, and it is not smaller than the rules' size threshold in both dimensions. HEIC images are
// hashed from the file's own small image when HEIC processing is on; PICT images only when PICT
// processing is on. Hashing never fails with an error: any failure simply gives no hashes.

#include <optional>
#include <string>

#include "EquivalenceAccumulation/Sources/QNImageHashCalculation.h"
#include "FileModel/Sources/ItemInfo/ImageSize.h"
#include "FileModel/Sources/Preferences/ScanRules.h"
#include "platform/image/ImageSource.h"

namespace quorin {

class MatchingNode;

struct ImageProcessingSwitches {
    bool isHEICProcessingEnabled = true;
    bool isPICTProcessingEnabled = false;

    // The process's settings (Globals).
    static ImageProcessingSwitches current();
};

// What the hashing decision reads of a node.
struct ImageHashingSubject {
    std::optional<std::string> pathExtension;  // none or empty: the image is not hashed
    std::optional<std::string> utiType;

    static ImageHashingSubject of(const MatchingNode& node);
};

// The four hashes, or none. `imageSize` is the image's size turned by its orientation.
std::optional<PerceptualHashes> calculatePerceptualHashes(const ImageHashingSubject& subject, const image::ImageSource& source,
                                                          const ScanRules& scanRules, const ImageSize& imageSize,
                                                          const ImageProcessingSwitches& switches = ImageProcessingSwitches::current());

// The image the hashes are made from, by type (see above); none when there is none to hash.
std::optional<image::Bitmap> createHashableThumbnail(const ImageHashingSubject& subject, const image::ImageSource& source,
                                                     std::int64_t width, std::int64_t height, const ImageProcessingSwitches& switches);

// The HEIF file's own small image (its thumbnail when that shows the whole picture, else the
// primary image decoded small), fitted into TZThumbnailMaxSize on each side; none for another
// format or when decoding fails. The file is read lazily, never whole.
std::optional<image::Bitmap> decodeHEICThumbnail(const image::ImageSource& source);

}  // namespace quorin
