/*
 * Opens an image under a disk access session and hands it to the caller's handler. The session is
 * declared first and so outlives the source, covering both the opening and the handler's work.
 */
#include "EquivalenceAccumulation/Sources/ImageProcessing/ImageOpening.h"

#include "FileModel/Sources/FileModelError.h"
#include "base/Sources/ObjectExtensions.h"

namespace quorin {

Result<void> processImage(const FileUrl& url, const ImageSourceHandler& handler, DiskAdmission& admission,
                          const ImageOpeningOptions& options) {
    const auto session = admission.beginManagedAccessing(url, kProcessImagePurpose);
    if (!session) return makeError(FileModelError::imageAccessFailed).setInfo(Error::kFilePathKey, url.path());

    std::optional<image::ImageSource> source;
    Error openingError;
    const auto guarded = tryBlock([&] {
        auto opened = image::ImageSource::open(url.path(), options.limits, options.expectedIdentity);
        if (opened) {
            source.emplace(std::move(opened).value());
        } else {
            openingError = opened.error();
        }
    });
    if (!guarded) openingError = guarded.error();
    // An error returned by open() and an exception caught by the guard both leave the source
    // empty, so this one test covers them and openingError tells which it was.
    if (!source) {
        return makeError(FileModelError::invalidImage).setInfo(Error::kFilePathKey, url.path()).setUnderlying(openingError);
    }
    Result<void> handled;
    const auto handlerGuard = tryBlock([&] { handled = handler(*source); });
    // Only an exception from the handler is turned into invalidImage; an error the handler returns
    // goes back to the caller unchanged.
    if (!handlerGuard) {
        return makeError(FileModelError::invalidImage).setInfo(Error::kFilePathKey, url.path()).setUnderlying(handlerGuard.error());
    }
    return handled;
}

}  // namespace quorin
