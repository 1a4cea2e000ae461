/*
 * Makes the cleaning service's archived classes known to the shared registry under their archive
 * names. One guarded call first has the file model, the file services and the results store
 * register theirs, then adds the sessions, notes, actions and policies defined here. It ends by
 * linking the lower modules back to this one: the session class is admitted for its kind of raw
 * data, and a function for reading a copy's cleaning note is installed.
 */
#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"

#include <mutex>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/ArchivedError.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNRawData.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileServices/Sources/FileServicesArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/RawDataKind.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "platform/archive/ClassRegistry.h"

namespace quorin {

namespace {

// The name comes from the class's own constant, so the registry and other users of that constant
// cannot drift apart. A new archived class needs a line here.
void registerCleaningClasses(archive::ClassRegistry& registry) {
    registry.add<CleaningSession>(CleaningSession::kArchiveClassName);
    registry.add<CleaningSucceededNote>(CleaningSucceededNote::kArchiveClassName);
    registry.add<CleaningFailedNote>(CleaningFailedNote::kArchiveClassName);
    registry.add<RevertingFailedCleaningNote>(RevertingFailedCleaningNote::kArchiveClassName);
    registry.add<ArchivedError>(ArchivedError::kArchiveClassName);

    // These seven are the same classes that CleaningAction::classNames() lists; a new action has
    // to be added in both places.
    registry.add<CleaningAddedToTrashPhotosAction>(CleaningAddedToTrashPhotosAction::kArchiveClassName);
    registry.add<CleaningDeletedITunesItemAction>(CleaningDeletedITunesItemAction::kArchiveClassName);
    registry.add<CleaningMovedAction>(CleaningMovedAction::kArchiveClassName);
    registry.add<CleaningMovedToTrashAction>(CleaningMovedToTrashAction::kArchiveClassName);
    registry.add<CleaningRemovedAction>(CleaningRemovedAction::kArchiveClassName);
    registry.add<CleaningReplacedAction>(CleaningReplacedAction::kArchiveClassName);
    registry.add<CleaningReplacedWithHardlinkAction>(CleaningReplacedWithHardlinkAction::kArchiveClassName);

    registry.add<DefaultCleaningPolicy>(DefaultCleaningPolicy::kArchiveClassName);
    registry.add<ITunesCleaningPolicy>(ITunesCleaningPolicy::kArchiveClassName);
    registry.add<PhotosCleaningPolicy>(PhotosCleaningPolicy::kArchiveClassName);
    registry.add<PhotosKitCleaningPolicy>(PhotosKitCleaningPolicy::kArchiveClassName);
}

}  // namespace

void registerCleaningServiceArchiveClasses() {
    static std::once_flag once;
    // A thread calling while the first run is under way waits for it to end, so no caller goes on
    // with a half-filled registry.
    std::call_once(once, [] {
        registerFileModelArchiveClasses();
        registerFileServicesArchiveClasses();
        registerResultsStoreArchiveClasses();
        registerCleaningClasses(archive::ClassRegistry::shared());
        QNRawData::registerModelClasses(std::string(rawValue(RawDataKind::CleaningSession)), {CleaningSession::kArchiveClassName});
        // Passed as a function so that the lower modules can read a note without depending on this
        // one. The stated return type turns the note into the general archive pointer the reader
        // gives back.
        setCleaningNoteReader([](QNDuplicate& duplicate) -> archive::CodablePtr { return cleaningNote(duplicate); });
    });
}

}  // namespace quorin
