#pragma once
// The window side of the presentation frontend, adopted by the detection window's controller. The
// frontend calls it on the main thread, only while it is set, and holds it weakly.
//
// The screen hand-shake: suggestPresentedScreen asks the window to prepare its view for a screen;
// the window calls `readyToPresent` once, when the screen may be shown, and the frontend then makes
// it the presented screen (in a later main-loop turn) unless a newer request came meanwhile; the
// window is then told of the change with didChangePresentedScreen and swaps its view.
//
// Questions travel as errors with recovery options (presentError); the panels answer through
// their callbacks, with none when the user cancelled.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanLocationsSource.h"
#include "Tools/Sources/RouterActionSender.h"
#include "base/Sources/FileUrl.h"
#include "platform/error/Error.h"

namespace quorin {

class BaseDuplicatesDetectionScreen;
class PresentationFrontend;

class PresentationFrontendDelegate {
public:
    using ScreenPtr = std::shared_ptr<BaseDuplicatesDetectionScreen>;
    using ReadyToPresent = std::function<void()>;
    using ScanLocationsPanelCallback = std::function<void(std::optional<std::vector<FileUrl>>, const ScanLocationsSource&)>;
    using SavePanelCallback = std::function<void(std::optional<FileUrl>)>;

    virtual ~PresentationFrontendDelegate() = default;

    virtual void suggestPresentedScreen(const ScreenPtr& screen, PresentationFrontend& frontend, ReadyToPresent readyToPresent) = 0;
    // Either screen may be none.
    virtual void didChangePresentedScreen(const ScreenPtr& from, const ScreenPtr& to, PresentationFrontend& frontend) = 0;
    // Shows the error as an alert with its recovery options and runs its recovery with the choice.
    virtual void presentError(const Error& error, PresentationFrontend& frontend) = 0;

    virtual void launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) = 0;
    virtual void launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) = 0;
    virtual void launchExportSelectedDuplicatesPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) = 0;
    virtual void launchExportEquivalencesJSONPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) = 0;

    // `closed` runs when the user closes the tip.
    virtual void showSimilarsTip(PresentationFrontend& frontend, std::function<void()> closed) = 0;
    virtual void hideSimilarsTip(PresentationFrontend& frontend) = 0;

    // Whether files on a volume without a Trash may be removed permanently; true for yes.
    virtual void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, PresentationFrontend& frontend,
                                                          std::function<void(bool)> callback) = 0;

    virtual void reviewTrashed(PresentationFrontend& frontend) = 0;
    // Opens the review of removed files and puts every one back.
    virtual void putBackAll(PresentationFrontend& frontend) = 0;
    virtual void didFinishClean(PresentationFrontend& frontend, bool didCleanPhotos) = 0;
    virtual void makeAllEquivalencesExpanded(PresentationFrontend& frontend) = 0;
    virtual void makeAllEquivalencesCollapsed(PresentationFrontend& frontend) = 0;
};

}  // namespace quorin
