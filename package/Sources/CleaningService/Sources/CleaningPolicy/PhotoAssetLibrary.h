#pragma once
// The photo library the photo-library policy deletes from: assets found by their local
// identifiers, their image data, and their deletion after the user's confirmation. This system
// has no such library; tests give one of their own.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/error/Result.h"

namespace quorin {

class PhotoAssetLibrary {
public:
    virtual ~PhotoAssetLibrary() = default;

    // The local identifiers among the given ones that name an asset, in the library's order.
    virtual std::vector<std::string> fetchAssets(const std::set<std::string>& localIdentifiers) const = 0;
    // The asset's image data, fetched from where the library keeps the original; none when it
    // cannot be had.
    virtual std::optional<std::string> requestImageData(const std::string& localIdentifier) const = 0;
    // Deletes the assets once the user has confirmed, waiting for the answer without a limit; an
    // error when the user refused or the library failed.
    virtual Result<void> deleteAssets(const std::vector<std::string>& localIdentifiers) = 0;
};

}  // namespace quorin
