#pragma once
// What a detection session needs of the object that owns it (the detection workflow): the way the
// window takes a change of the session, and the answers and news that go beyond the session.
// Everything is called on the main thread.

#include <functional>
#include <memory>
#include <vector>

#include "CleaningService/Sources/Model/CleaningResult.h"
#include "DuplicatesDetectionWorkflow/Sources/Cleaning/DuplicatesCleaner.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class DuplicatesDetectionSession;
class QNDuplicate;

class DuplicatesDetectionSessionDelegate {
public:
    virtual ~DuplicatesDetectionSessionDelegate() = default;

    // A change of what the window shows (scan end, rescan, clean end, put back): it may go on over
    // later turns of the main loop, until the future it returns completes (whatever its outcome).
    using SessionChange = std::function<dispatch::Future<void>()>;
    // Runs `change` the way the presentation takes it: marked as loading, its models detached from
    // the session while the change runs and attached again once it is over. The future completes
    // once they have reloaded.
    virtual dispatch::Future<void> applySessionChange(DuplicatesDetectionSession& session, SessionChange change) = 0;
    // A put back ended, whatever its outcome, with the copies that were asked for.
    virtual void didPutBackDuplicates(const std::vector<std::shared_ptr<QNDuplicate>>& duplicates, DuplicatesDetectionSession& session) = 0;
    // A volume cannot take the chosen cleaning option: the user is asked for another one, and the
    // callback gets it (or null to end the clean there).
    virtual void askForChangingCleaningOptionForVolumeURL(const FileUrl& volumeURL, DuplicatesDetectionSession& session,
                                                          DuplicatesCleanerDelegate::CleaningOptionCallback callback) = 0;
    // A clean ended successfully.
    virtual void didFinishCleaning(const CleaningResult& result) = 0;
    // A clean could not run to its end: the user learns why.
    virtual void didFailCleaning(const Error& error) = 0;
    // A group of the results is about to rearrange its copies, and has done so: the window keeps
    // its scroll position in between.
    virtual void suppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession& session) = 0;
    virtual void unsuppressScrollingOfPresentationWithDuplicatesDetectionSession(DuplicatesDetectionSession& session) = 0;
};

}  // namespace quorin
