#pragma once
// The panels of the detection window before they have their sheets: each request is answered at
// once as if the user had cancelled it (no locations, no file, keep the files, the tip closed) and
// logged; the review and the after-clean prompts show nothing. No callback is ever dropped, so the
// frontend never waits for an answer that does not come.

#include "SpecificTools/Sources/Logging/LoggingObject.h"
#include "app/Sources/DuplicatesDetection/ViewControllers/QNDuplicatesDetectionPanels.h"

namespace quorin {

class QNCancellingDuplicatesDetectionPanels final : public QNDuplicatesDetectionPanels, public LoggingObject {
public:
    void launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) override;
    void launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback, PresentationFrontend& frontend) override;
    void launchExportSelectedDuplicatesPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) override;
    void launchExportEquivalencesJSONPanel(RouterActionSender sender, SavePanelCallback callback, PresentationFrontend& frontend) override;
    void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, PresentationFrontend& frontend,
                                                  std::function<void(bool)> callback) override;
    void showSimilarsTip(PresentationFrontend& frontend, std::function<void()> closed) override;
    void reviewTrashed(PresentationFrontend& frontend) override;
    void putBackAll(PresentationFrontend& frontend) override;
    void didFinishClean(PresentationFrontend& frontend, bool didCleanPhotos) override;

    std::string logAuthor() const override { return "QNCancellingDuplicatesDetectionPanels"; }
};

}  // namespace quorin
