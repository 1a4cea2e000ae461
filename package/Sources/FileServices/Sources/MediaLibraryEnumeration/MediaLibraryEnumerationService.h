#pragma once
// The service that enumerates the Music/iTunes and Photos libraries a scan meets. The scanning
// service owns one and hands it one request per library node of the walk.
//
// Contract of an implementation:
// - perform() returns the task at once; the caller follows it through its channel. Tasks run one
//   at a time per service, in the order they were requested (a BaseService): a task starts only
//   once the result of the one before it has completed, whatever its outcome.
// - perform() may be called from any thread.
// - systemPhotoLibraryOnlyMode(): whether only the system's own Photos library is enumerated
//   (other Photos libraries a scan meets are then passed over).

#include <memory>

#include "FileServices/Sources/MediaLibraryEnumeration/ITunesLibraryEnumeration.h"
#include "FileServices/Sources/MediaLibraryEnumeration/PhotosLibraryEnumeration.h"

namespace quorin {

class MediaLibraryEnumerationService {
public:
    virtual ~MediaLibraryEnumerationService() = default;

    virtual std::shared_ptr<ITunesLibraryEnumerationTask> perform(ITunesLibraryEnumerationRequest request) = 0;
    virtual std::shared_ptr<PhotosLibraryEnumerationTask> perform(PhotosLibraryEnumerationRequest request) = 0;
    virtual bool systemPhotoLibraryOnlyMode() const = 0;
};

}  // namespace quorin
