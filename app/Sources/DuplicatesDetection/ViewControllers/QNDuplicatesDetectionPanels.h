#pragma once
// The sheets, panels and prompts the detection window shows for the presentation frontend: the
// scan-location and export panels, the question about a volume without a Trash, the similar-files
// tip, the review of removed files and what follows a finished clean. The detection view controller
// passes the frontend's requests here unchanged; every callback is called exactly once, with none
// (or "keep the files") when the user cancels. Main thread.

#include <functional>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentationFrontendDelegate.h"

namespace quorin {

class QNDuplicatesDetectionPanels {
public:
    using ScanLocationsPanelCallback = PresentationFrontendDelegate::ScanLocationsPanelCallback;
    using SavePanelCallback = PresentationFrontendDelegate::SavePanelCallback;

    virtual ~QNDuplicatesDetectionPanels() = default;

    virtual void launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) = 0;
    virtual void launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) = 0;
    virtual void launchExportSelectedDuplicatesPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) = 0;
    virtual void launchExportEquivalencesJSONPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) = 0;
    // For a volume without a Trash. `callback(true)`: remove its files permanently; false: remove
    // nothing there (the clean stops at that volume).
    virtual void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, PresentationFrontend& frontend,
                                                          std::function<void(bool)> callback) = 0;
    // `closed` runs when the tip is closed.
    virtual void showSimilarsTip(PresentationFrontend& frontend, std::function<void()> closed) = 0;
    virtual void reviewTrashed(PresentationFrontend& frontend) = 0;
    virtual void putBackAll(PresentationFrontend& frontend) = 0;
    virtual void didFinishClean(PresentationFrontend& frontend, bool didCleanPhotos) = 0;
};

}  // namespace quorin
