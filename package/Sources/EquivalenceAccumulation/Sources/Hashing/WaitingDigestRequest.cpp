/*
 * Packs a request into plain numbers, presence bits and the address of a shared scan root, then
 * unpacks it again. The constructor moves the handler, and a subject URL unlike the node's, out of
 * the request; restored() moves both on into the new one, so it gives them back only once per
 * object. Roots are looked up first by a read without the lock, then in a map under it.
 */
#include "EquivalenceAccumulation/Sources/Hashing/WaitingDigestRequest.h"

#include <string>
#include <utility>

namespace quorin {

namespace {

template <typename T>
std::optional<T> present(bool isPresent, T value) {
    return isPresent ? std::optional<T>(value) : std::nullopt;
}

}  // namespace

const ScanRoot* ScanRootTable::intern(const std::filesystem::path& root, const std::optional<fs::FileIdentity>& identity) {
    if (root.empty()) return nullptr;
    // Nearly every request of a scan names the root the one before it named: that one is found
    // without the lock, which every digest thread would otherwise take once per file.
    if (const auto* latest = latest_.load(std::memory_order_acquire);
        latest && latest->path.native() == root.native() && latest->identity == identity) {
        return latest;
    }
    // The key is the path, a zero byte and, given an identity, device and inode: /a on device 8
    // with inode 12 ends in "8:12". Without an identity it stops at the zero byte, so the same
    // path is then kept as a separate root.
    std::string key = root.native();
    key.push_back('\0');  // no path holds one
    if (identity) {
        key.append(std::to_string(identity->device)).push_back(':');
        key.append(std::to_string(identity->inode));
    }
    std::lock_guard lock(mutex_);
    // An equal key keeps the record already there. Rehashing an unordered_map leaves its elements
    // in place, so addresses handed out earlier stay valid.
    const auto* kept = &roots_.try_emplace(std::move(key), ScanRoot{root, identity}).first->second;
    // Pairs with the acquire load above: a thread that sees this address also sees the finished
    // path and identity.
    latest_.store(kept, std::memory_order_release);
    return kept;
}

WaitingDigestRequest::WaitingDigestRequest(SampledDigestPrefilter::Request request, bool sampleIsWhole, ScanRootTable& roots)
    : handler_(std::move(request.onLaterFullDigest)),
      scanRoot_(roots.intern(request.subject.identity.scanRoot, request.subject.identity.scanRootIdentity)),
      exactSize_(request.subject.exactSize) {
    const auto& identity = request.subject.identity;
    device_ = identity.device;
    inode_ = identity.inode;
    size_ = identity.size.value_or(0);
    modificationTimeNs_ = identity.modificationTimeNs.value_or(0);
    statusChangeTimeNs_ = identity.statusChangeTimeNs.value_or(0);
    audioContentSize_ = request.audioContentSize.value_or(0);
    // An absent value is stored as 0, so only these bits tell it from a real 0. A whole sample
    // with just a size and a modification time gives 1 + 2 + 4 = 7.
    flags_ = (sampleIsWhole ? kSampleIsWhole : 0) | (identity.size ? kHasSize : 0) |
             (identity.modificationTimeNs ? kHasModificationTime : 0) |
             (identity.statusChangeTimeNs ? kHasStatusChangeTime : 0) |
             (request.audioContentSize ? kHasAudioContentSize : 0);
    // With no subject URL at all, both the bit and the pointer stay clear, and restored() leaves
    // the URL unset.
    if (request.subject.url && *request.subject.url == request.nodeURL) {
        flags_ |= kSubjectURLIsNodeURL;
    } else if (request.subject.url) {
        otherSubjectURL_ = std::make_unique<FileUrl>(std::move(*request.subject.url));
    }
}

SampledDigestPrefilter::Request WaitingDigestRequest::restored(const FileUrl& nodeURL, HashKind kind) && {
    SampledDigestPrefilter::Request request;
    request.nodeURL = nodeURL;
    if (flags_ & kSubjectURLIsNodeURL) {
        request.subject.url = nodeURL;
    } else if (otherSubjectURL_) {
        request.subject.url = std::move(*otherSubjectURL_);
    }
    request.subject.exactSize = exactSize_;
    auto& identity = request.subject.identity;
    identity.device = device_;
    identity.inode = inode_;
    identity.size = present<std::int64_t>(flags_ & kHasSize, size_);
    identity.modificationTimeNs = present<std::int64_t>(flags_ & kHasModificationTime, modificationTimeNs_);
    identity.statusChangeTimeNs = present<std::int64_t>(flags_ & kHasStatusChangeTime, statusChangeTimeNs_);
    if (scanRoot_) {
        identity.scanRoot = scanRoot_->path;
        identity.scanRootIdentity = scanRoot_->identity;
    }
    request.audioContentSize = present<std::int64_t>(flags_ & kHasAudioContentSize, audioContentSize_);
    request.kind = kind;
    request.onLaterFullDigest = std::move(handler_);
    return request;
}

}  // namespace quorin
