/*
 * Converts between the raw number of a workflow error, its code, its log text and a finished error
 * value. The table of codes in the header decides which numbers are accepted, while the switch
 * decides the text, so a new code has to be added to both.
 */
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"

#include <algorithm>

namespace quorin {

std::optional<DuplicatesDetectionWorkflowError::Code> DuplicatesDetectionWorkflowError::fromRawValue(std::int64_t rawValue) {
    // Looks the number up instead of casting it, because the codes have gaps. For example, -27005
    // gives invalidDuplicatesDetectionSessionState, while -27008 lies between two groups and gives
    // nullopt.
    const auto* found = std::find(std::begin(kAllCodes), std::end(kAllCodes), rawValue);
    if (found == std::end(kAllCodes)) return std::nullopt;
    return *found;
}

std::string DuplicatesDetectionWorkflowError::logDescription(Code code) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a code without a text.
    switch (code) {
        case unableToAccessSessionStorage: return "unable to access session storage";
        case unableToStoreSessionStorage: return "unable to store session storage";
        case unableToRestoreSessionStorage: return "unable to restore session storage";
        case sessionStorageMissing: return "session storage mission";
        case invalidDuplicatesDetectionSessionState: return "duplicates detection sessions state is invalid";
        case invalidScanningSessionState: return "scanning session state is invalid";
        case invalidScanningSessionPersistentStore: return "scannin session persistent store is invalid";
        case unableToAddScanLocations: return "unable to add scan locations";
        case unableToStopNow: return "unable to stop now";
        case unableToQuitNow: return "unable to quit now";
        case unableToStartOverNow: return "unable to start over now";
        case photosScanningRequest: return "photos scanning request";
        case photosScanningRetry: return "photos scanning retry";
        case photosCleaningRequest: return "photos cleaning request";
        case photosCleaningRetry: return "photos cleaning retry";
        case itunesScanningRequest: return "itunes scanning request";
        case itunesCleaningRequest: return "itunes cleaning request";
        case itunesRevertingRequest: return "itunes reverting request";
        case askForChangingCleaningOptionForVolumeURL: return "ask for changing cleaning option for volume URL";
    }
    // Reached only by a value cast to Code that matches no enumerator; its text is empty.
    return {};
}

Error DuplicatesDetectionWorkflowError::make(Code code) { return Error(kDomain, code, logDescription(code)); }

}  // namespace quorin
