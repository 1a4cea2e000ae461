#pragma once
// WaitingDigestRequest: what the sampled-digest table keeps of a request while its node waits for
// a full digest, packed, when the caller gives no record of its own to remake the request from.
// Most nodes wait to the end of a scan (their sample stays unique), so the table keeps one of these
// per such node: it holds no second copy of what the node's entry has already (the node's URL,
// the kind, the sample), the subject's URL only when its location is
// not the node URL's, the expected identity as plain numbers, and the scan root with the folder the
// walk opened there once per distinct root (ScanRootTable). restored() gives the request back as it was given, except that a subject
// URL of the node URL's location comes back as a copy of the node's URL (see Request).
//
// Cost: 112 bytes and, for a subject URL of its own, one more allocation; interning the root
// interned last is one comparison, any other root one hash lookup under the table's lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"
#include "platform/fs/EntryStat.h"

namespace quorin {

// A scan root as files are opened beneath it: its path, and the folder the walk opened there.
struct ScanRoot {
    std::filesystem::path path;
    std::optional<fs::FileIdentity> identity;

    friend bool operator==(const ScanRoot&, const ScanRoot&) = default;
};

// One copy of each distinct scan root the waiting requests were read below; the roots live as
// long as the table. Safe from several threads.
class ScanRootTable {
public:
    // The table's copy of the root; null for the empty root (none to read below).
    const ScanRoot* intern(const std::filesystem::path& root, const std::optional<fs::FileIdentity>& identity = {});

private:
    std::mutex mutex_;
    // By the path's bytes, then the identity's.
    std::unordered_map<std::string, ScanRoot> roots_;
    // The root interned last: kept roots never move or change, so it is read without the lock.
    std::atomic<const ScanRoot*> latest_{nullptr};
};

class WaitingDigestRequest {
public:
    // `sampleIsWhole`: the node's sample read every byte, so it is the full digest. The scan root
    // is interned in `roots`, which must outlive this.
    WaitingDigestRequest(SampledDigestPrefilter::Request request, bool sampleIsWhole, ScanRootTable& roots);

    bool sampleIsWhole() const { return flags_ & kSampleIsWhole; }
    // The request as it was given, with `nodeURL` and `kind` as it had them.
    SampledDigestPrefilter::Request restored(const FileUrl& nodeURL, HashKind kind) &&;

private:
    enum Flag : std::uint8_t {
        kSampleIsWhole = 1,
        kHasSize = 2,
        kHasModificationTime = 4,
        kHasStatusChangeTime = 8,
        kHasAudioContentSize = 16,
        kSubjectURLIsNodeURL = 32,  // the subject's URL had the node URL's location
    };

    SampledDigestPrefilter::FullDigestHandler handler_;
    // A subject URL of another location than the node's; null otherwise.
    std::unique_ptr<FileUrl> otherSubjectURL_;
    const ScanRoot* scanRoot_ = nullptr;
    std::int64_t exactSize_ = 0;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::int64_t size_ = 0;
    std::int64_t modificationTimeNs_ = 0;
    std::int64_t statusChangeTimeNs_ = 0;
    std::int64_t audioContentSize_ = 0;
    std::uint8_t flags_ = 0;
};

static_assert(sizeof(WaitingDigestRequest) <= 112);

}  // namespace quorin
