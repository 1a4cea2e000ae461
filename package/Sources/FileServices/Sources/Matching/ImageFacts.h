#pragma once
// Image facts of a node and where they come from.
//
// ImageFactsFetch: what one image fetch decided for a node. The factory answers it and the node
// stores it under its own guard, so no fetch ever calls back into a node's setters.
//
// ImageFactsReader: the image reading the factory relies on (opening an image, its facts, and its
// four perceptual hashes: the thumbnail turned by 0°, 90°, 180° and 270°, in that order). It is
// provided by the image-processing side of the matching engine; tests give their own. A reader is
// called from several threads at once and must not read the lazy facts of the node it is given
// (the node's guard for its image facts is held while it runs).

#include <cstdint>
#include <optional>
#include <vector>

#include "FileModel/Sources/ItemInfo/ImageInfo.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Result.h"

namespace quorin {

class MatchingNode;

using PerceptualImageHashes = std::vector<std::uint64_t>;

struct ImageFactsFetch {
    // Null: the image facts failed.
    ImageInfoPtr imageInfo;
    // Whether this fetch decided the hashes; when it did, `imageHash` holds them, or none (failed).
    bool decidesImageHash = false;
    std::optional<PerceptualImageHashes> imageHash;
};

class ImageFactsReader {
public:
    struct Request {
        const FileUrl& url;
        const MatchingNode& node;
        // The node's image facts when they are already fetched: the reader keeps them.
        ImageInfoPtr knownImageInfo;
        bool wantsHash = false;
        const ExtendedScanRules& scanRules;
    };
    struct Facts {
        ImageInfoPtr imageInfo;  // never null on success
        // Asked for only with `wantsHash`; none when the image gets no hashes (too small, excluded).
        std::optional<PerceptualImageHashes> imageHash;
    };

    virtual ~ImageFactsReader() = default;

    // The image facts (the known ones when given) and, with `wantsHash`, the hashes. An error when
    // the image cannot be opened or its facts cannot be made (errors of the "FileModel" domain).
    virtual Result<Facts> readImage(const Request& request) const = 0;
};

}  // namespace quorin
