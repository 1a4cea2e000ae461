#pragma once
// The one error type of the detection workflow, domain
// "DuplicatesDetectionWorkflow.DuplicatesDetectionWorkflowError". The codes down to -27007 are raised
// by the session state and the results store; -27051 and below are built by the presentation side
// to drive its alerts and library prompts. The log texts are fixed (typos included): log readers
// search for them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error/Error.h"

namespace quorin {

struct DuplicatesDetectionWorkflowError {
    static constexpr const char* kDomain = "DuplicatesDetectionWorkflow.DuplicatesDetectionWorkflowError";
    enum Code : std::int64_t {
        unableToAccessSessionStorage = -27001,
        unableToStoreSessionStorage = -27002,
        unableToRestoreSessionStorage = -27003,
        sessionStorageMissing = -27004,
        invalidDuplicatesDetectionSessionState = -27005,
        invalidScanningSessionState = -27006,
        invalidScanningSessionPersistentStore = -27007,
        unableToAddScanLocations = -27051,
        unableToStopNow = -27052,
        unableToQuitNow = -27053,
        unableToStartOverNow = -27054,
        photosScanningRequest = -27081,
        photosScanningRetry = -27082,
        photosCleaningRequest = -27083,
        photosCleaningRetry = -27084,
        itunesScanningRequest = -27091,
        itunesCleaningRequest = -27092,
        itunesRevertingRequest = -27093,
        askForChangingCleaningOptionForVolumeURL = -27101,
    };
    static constexpr Code kAllCodes[] = {
        unableToAccessSessionStorage, unableToStoreSessionStorage, unableToRestoreSessionStorage,
        sessionStorageMissing, invalidDuplicatesDetectionSessionState, invalidScanningSessionState,
        invalidScanningSessionPersistentStore, unableToAddScanLocations, unableToStopNow, unableToQuitNow,
        unableToStartOverNow, photosScanningRequest, photosScanningRetry, photosCleaningRequest,
        photosCleaningRetry, itunesScanningRequest, itunesCleaningRequest, itunesRevertingRequest,
        askForChangingCleaningOptionForVolumeURL,
    };

    // None for a raw value that is no code of the table.
    static std::optional<Code> fromRawValue(std::int64_t rawValue);
    static std::string logDescription(Code code);
    // The error value: this domain, the code, the log text as its description.
    static Error make(Code code);
};

}  // namespace quorin
