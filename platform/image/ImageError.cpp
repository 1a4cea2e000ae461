/*
 * Builds errors that all carry the image layer's domain.
 */
#include "platform/image/ImageError.h"

namespace quorin::image {

Error imageError(ImageErrorCode code, const std::string& description) {
    return Error(kErrorDomain, code, description);
}

}  // namespace quorin::image
