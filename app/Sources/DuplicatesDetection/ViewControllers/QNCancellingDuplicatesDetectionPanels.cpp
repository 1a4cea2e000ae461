/*
 * Answers each panel request inside the call itself: the callback has already run when the launch
 * method returns, so a caller must have its state ready beforehand. An empty optional stands for a
 * cancelled panel, and an empty callback is skipped.
 */
#include "app/Sources/DuplicatesDetection/ViewControllers/QNCancellingDuplicatesDetectionPanels.h"

#include <optional>

namespace quorin {

void QNCancellingDuplicatesDetectionPanels::launchAddScanLocationsPanel(RouterActionSender sender, ScanLocationsPanelCallback callback,
                                                                        PresentationFrontend&) {
    log("The add-locations panel is not available; answered as cancelled");
    // Even a cancelled request names its source: the kind of request and the sender that was
    // passed in.
    if (callback) callback(std::nullopt, ScanLocationsSource(ScanLocationsSourceWithinApplication::addScanLocation, sender));
}

void QNCancellingDuplicatesDetectionPanels::launchSuggestedSpacesPanel(RouterActionSender sender, ScanLocationsPanelCallback callback,
                                                                       PresentationFrontend&) {
    log("The suggested-locations sheet is not available; answered as cancelled");
    // Differs from the add-locations answer only in the source, which lets the receiver tell the
    // two requests apart.
    if (callback) callback(std::nullopt, ScanLocationsSource(ScanLocationsSourceWithinApplication::addSuggestedScanLocation, sender));
}

void QNCancellingDuplicatesDetectionPanels::launchExportSelectedDuplicatesPanel(RouterActionSender, SavePanelCallback callback, PresentationFrontend&) {
    log("The export panel is not available; answered as cancelled");
    // Save panels report no source, so the sender is ignored and the missing file is the whole
    // answer.
    if (callback) callback(std::nullopt);
}

void QNCancellingDuplicatesDetectionPanels::launchExportEquivalencesJSONPanel(RouterActionSender, SavePanelCallback callback, PresentationFrontend&) {
    log("The export panel is not available; answered as cancelled");
    if (callback) callback(std::nullopt);
}

void QNCancellingDuplicatesDetectionPanels::askForChangingCleaningOptionForVolumeURL(const FileUrl&, PresentationFrontend&,
                                                                                     std::function<void(bool)> callback) {
    // Keeping the files is the answer that loses nothing.
    log("The permanent-removal question is not available; answered to keep the files");
    if (callback) callback(false);
}

void QNCancellingDuplicatesDetectionPanels::showSimilarsTip(PresentationFrontend&, std::function<void()> closed) {
    // The tip counts as closed straight away, so work held back until then continues within this
    // call.
    if (closed) closed();
}

// There is no callback to answer here, so the log entry is the only effect.
void QNCancellingDuplicatesDetectionPanels::reviewTrashed(PresentationFrontend&) { log("The review of removed files is not available"); }

void QNCancellingDuplicatesDetectionPanels::putBackAll(PresentationFrontend&) { log("The review of removed files is not available; nothing was put back"); }

// Nothing waits on this notification, so ignoring it holds up no caller.
void QNCancellingDuplicatesDetectionPanels::didFinishClean(PresentationFrontend&, bool) {}

}  // namespace quorin
