#pragma once
// What the cleaning context sends to the task that made it (a session's reports), and what a clean
// sends on its channel.

#include <memory>
#include <variant>

#include "CleaningService/Sources/Model/CleaningItem.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Model/CleaningProgress.h"

namespace quorin {

struct SessionReport {
    enum class Kind {
        reportOfCleaningItem,         // the item has its outcome: show it
        saveCleaningResultsForItem,   // store the item's outcome
        saveRevertingResultsForItem,  // store a put-back outcome
    };
    Kind kind;
    std::shared_ptr<CleaningItem> cleaningItem;    // the first two kinds
    std::shared_ptr<RevertingItem> revertingItem;  // the third
    CleaningSessionPtr session;
};

struct CleaningReport {
    struct ProgressChanged {
        CleaningProgress progress;
    };
    struct DidEmitCleaningNote {
        objectstore::ObjectID duplicateID;
        CleaningNotePtr cleaningNote;
        QNBaseNodePtr node;
    };
    std::variant<ProgressChanged, DidEmitCleaningNote> value;
};

}  // namespace quorin
