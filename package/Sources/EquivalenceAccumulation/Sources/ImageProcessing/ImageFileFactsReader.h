#pragma once
// The image reading the matching nodes factory uses: one open of the file (one disk session) gives
// the node's image facts, kept when the node already has them, and, when asked, its perceptual
// hashes made with the scan's rules and the size of those facts.
//
// A file reopened for its facts must still be the file the walk saw (device, inode, size and
// modification time); otherwise nothing is read. Safe to use from several threads at once.

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "EquivalenceAccumulation/Sources/ImageProcessing/PerceptualHashing.h"
#include "FileServices/Sources/Matching/ImageFacts.h"

namespace quorin {

class ImageFileFactsReader final : public ImageFactsReader {
public:
    // Null switches: the process's settings, read at each image.
    explicit ImageFileFactsReader(DiskAdmission& admission = defaultDiskAdmission(),
                                  std::optional<ImageProcessingSwitches> switches = std::nullopt);

    Result<Facts> readImage(const Request& request) const override;

private:
    DiskAdmission& admission_;
    const std::optional<ImageProcessingSwitches> switches_;
};

}  // namespace quorin
