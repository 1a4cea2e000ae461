#pragma once
// The state file of a detection session ("session.state", or "dmreview.state" in a review of the
// duplicates monitor's findings): one keyed archive whose root holds the session's state under
// "state" and its presenters' state under "presentersState".
//
// Writing replaces the file atomically: a new file (mode 0600) beside it, written, flushed to disk
// and renamed over the old one, so a crash leaves the old file or the new one, never a mix. A
// running scan is stored as location selection.
//
// Reading refuses a file over kMaximumSize and decodes only the classes the state is made of.
// Failures are DuplicatesDetectionWorkflowError values, logged once with the file's location under
// the author "DuplicatesDetectionSession": -27004 when the file is missing or unreadable, -27003
// when it cannot be decoded (the file is damaged); a write failure is -27002.

#include <cstddef>
#include <filesystem>
#include <memory>

#include <QDateTime>

#include "DuplicatesDetectionWorkflow/Sources/PresentationFrontend/PresentersState.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionState.h"

namespace quorin {

class DuplicatesDetectionSessionStateFile final : public archive::Codable {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionSessionStateFile";
    static constexpr const char* kStateKey = "state";
    static constexpr const char* kPresentersStateKey = "presentersState";
    static constexpr std::size_t kMaximumSize = 4u * 1024u * 1024u;
    static constexpr const char* kWriteJob = "Storing duplicates detection session state";
    static constexpr const char* kReadJob = "Restoring duplicates detection session state";

    DuplicatesDetectionSessionStateFile(DuplicatesDetectionSessionStatePtr state, PresentersStatePtr presentersState)
        : state_(std::move(state)), presentersState_(std::move(presentersState)) {}

    const DuplicatesDetectionSessionStatePtr& state() const { return state_; }
    const PresentersStatePtr& presentersState() const { return presentersState_; }

    static Result<void> write(const DuplicatesDetectionSessionStatePtr& state, const PresentersStatePtr& presentersState,
                              const std::filesystem::path& url);
    static Result<DuplicatesDetectionSessionStateFile> read(const std::filesystem::path& url);

    // Moves a damaged file out of the way, never replacing anything, as "<name>.damaged-<UTC time>";
    // returns where it went.
    static Result<std::filesystem::path> setAsideDamaged(const std::filesystem::path& url,
                                                         const QDateTime& now = QDateTime::currentDateTimeUtc());

    // A damaged file that could not be set aside stays where the next write would replace it: the
    // restore notes it, and the fresh session's first write asks (once) whether to pass over it.
    static void noteDamagedFileKept(const std::filesystem::path& url);
    static bool takeDamagedFileKept(const std::filesystem::path& url);

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<DuplicatesDetectionSessionStateFile>> decode(archive::Decoder& decoder);
    static void registerArchiveClass(archive::ClassRegistry& registry);

private:
    DuplicatesDetectionSessionStatePtr state_;
    PresentersStatePtr presentersState_;
};

}  // namespace quorin
