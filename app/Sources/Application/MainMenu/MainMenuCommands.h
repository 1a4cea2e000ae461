#pragma once
// What the main menu's items ask for, by who answers them: the application controller, or the
// active detection window (whose router carries the request out). The menu turns each item into
// one of these; the receivers never see a menu item.

namespace quorin::app {

// The application controller's items.
enum class ApplicationMenuCommand {
    about,
    tellAFriend,
    subscribe,
    preferences,
    licenseAgreement,
    quit,
    quorinHelp,
    showIntro,
    moreProducts,
    contactSupport,
    provideFeedback,
    rateOnMAS,
    suggestFeature,
    debugAnalytics,
    debugActivity,
    debugDuplicatesMonitor,
    printKeyViewLoop,
    crashMe,
    raiseException,
    printAchievements,
    showPhotosCleaningTutorial,
};

// The detection window's items.
enum class DetectionMenuCommand {
    scanForDuplicates,
    stopScan,
    stopRemoving,
    startOver,
    addScanLocation,
    rescan,
    switchToGridView,
    switchToListView,
    expandAllEquivalences,
    collapseAllEquivalences,
    showBriefScanResults,
    showCleanResults,
    showDetailedScanResults,
    goToExactDuplicates,
    goToSimilarDuplicates,
    goToSelectedDuplicates,
    putBackAll,
    select,
    remove,
    selectDuplicate,
    quickLook,
    exportSelectedDuplicates,
    exportEquivalencesJSON,
};

}  // namespace quorin::app
