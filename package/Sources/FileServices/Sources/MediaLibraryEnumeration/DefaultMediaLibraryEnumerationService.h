#pragma once
// The media-library enumeration service of this system: Music/iTunes requests become
// DefaultITunesLibraryEnumerationTask, Photos requests DefaultPhotosLibraryEnumerationTask, each
// over the agent provider of its application, run one at a time in request order (BaseService).
// Only-the-system-library mode is off: there is no system Photos library here.

#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultITunesLibraryEnumerationTask.h"
#include "FileServices/Sources/MediaLibraryEnumeration/DefaultPhotosLibraryEnumerationTask.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationService.h"
#include "FileServices/Sources/Service/BaseService.h"

namespace quorin {

struct MediaLibraryEnumerationServiceOptions {
    ITunesLibraryTaskOptions iTunes;
    PhotosLibraryTaskOptions photos;
};

class DefaultMediaLibraryEnumerationService final : public BaseService, public MediaLibraryEnumerationService {
public:
    using Options = MediaLibraryEnumerationServiceOptions;

    // `workExecutor`: where the Photos tasks run their heavy steps.
    DefaultMediaLibraryEnumerationService(std::shared_ptr<AppAgentsProvider> appAgentsProvider, dispatch::ExecutorPtr workExecutor,
                                          Options options = {});

    std::shared_ptr<ITunesLibraryEnumerationTask> perform(ITunesLibraryEnumerationRequest request) override;
    std::shared_ptr<PhotosLibraryEnumerationTask> perform(PhotosLibraryEnumerationRequest request) override;
    bool systemPhotoLibraryOnlyMode() const override { return DefaultPhotosLibraryEnumerationTask::systemLibraryOnlyMode(); }

private:
    const std::shared_ptr<AppAgentsProvider> appAgentsProvider_;
    const dispatch::ExecutorPtr workExecutor_;
    const Options options_;
};

}  // namespace quorin
