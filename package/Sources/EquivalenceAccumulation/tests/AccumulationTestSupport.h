#pragma once
// Helpers for the accumulation tests: matching nodes with chosen sizes, kinds and file identities,
// and delegates that record what the accumulators and the provider tell them.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesProvider.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "FileServices/tests/MatchingTestSupport.h"
#include "platform/dispatch/ThreadPool.h"

namespace quorin::accumulation_testing {

// The defaults describe one and the same file, so a test that needs separate files must give each
// spec its own inode. The two default times agree: 1,700,000,000 seconds is
// 1,700,000,000,000,000,000 nanoseconds.
struct FileSpec {
    std::int64_t size = 100;
    VNodeType vnodeType = VNodeType::regular;
    std::int64_t modificationSeconds = 1'700'000'000;
    std::int64_t statusChangeNs = 1'700'000'000'000'000'000;
    std::uint8_t inode = 1;
};

inline NodeAttributesPtr attributesOf(const FileSpec& spec) {
    NodeAttributes::Fields fields;
    fields.vnodeType = spec.vnodeType;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    fields.dateOfModification = QDateTime::fromSecsSinceEpoch(spec.modificationSeconds, Qt::UTC);
    // The modification time is stored twice, as a date and in nanoseconds; both come from the same
    // field of the spec so that they cannot disagree.
    fields.modificationTime = spec.modificationSeconds * 1'000'000'000;
    fields.statusChangeTime = spec.statusChangeNs;
    fields.exactSize = spec.size;
    fields.diskSize = spec.size;
    // Sixteen bytes with the device number from byte 0 and the inode from byte 8. With the device
    // fixed at 7, two specs share an identity exactly when their inodes are equal, which is how a
    // test makes hard links.
    archive::Bytes identity(16, 0);
    identity[0] = 7;  // device
    identity[8] = spec.inode;
    fields.fileResourceID = identity;
    return std::make_shared<NodeAttributes>(std::move(fields));
}

// Nodes below "~/scan", made through one fake factory that outlives them.
class Nodes {
public:
    MatchingNodePtr file(const std::string& relativePath, FileSpec spec = {}, MatchingDirectoryNodePtr parent = nullptr) {
        return factory_->node<MatchingFileNode>(relativePath, attributesOf(spec), std::move(parent));
    }
    MatchingDirectoryNodePtr folder(const std::string& relativePath) { return factory_->folder(relativePath); }
    static std::string pathOf(const std::string& relativePath) { return "/home/u/scan/" + relativePath; }

private:
    std::shared_ptr<matchingtest::FakeFactory> factory_ = std::make_shared<matchingtest::FakeFactory>();
};

// One repeated byte stands for the whole content, so a test makes contents equal or different by
// choosing a single number.
inline ExactFileHash digestOf(std::uint8_t byte, std::int64_t size, HashKind kind = HashKind::exact) {
    return ExactFileHash{std::vector<std::uint8_t>(20, byte), size, kind};
}

// Takes the part after the last slash, so "/home/u/scan/a/b.txt" gives "b.txt". Without a slash,
// rfind returns npos, and adding 1 wraps to 0, which keeps the whole path. Nodes of the same name
// in different folders cannot be told apart in the logs.
inline std::string relativeNameOf(const MatchingNodePtr& node) {
    const auto& path = node->location().path();
    return path.substr(path.rfind('/') + 1);
}

inline std::vector<std::string> namesOf(const std::vector<DuplicateCandidateBridgePtr>& members) {
    std::vector<std::string> names;
    for (const auto& member : members) names.push_back(relativeNameOf(member->node()));
    return names;
}

inline std::vector<std::string> namesOf(const EquivalenceCandidateBridge& group) {
    return group.mapDuplicates([](const DuplicateCandidateBridgePtr& member) { return relativeNameOf(member->node()); });
}

// What an accumulator asked of, or told, its delegate; each entry names the node.
struct Recorded {
    std::vector<std::string> hashRequests;  // "<name>:<hash kind>"
    std::vector<std::string> linkRequests;
    // Each inner list is one callback's batch, so two members added together are distinguishable
    // from two added one after the other.
    std::vector<std::vector<std::string>> added;
    std::vector<std::vector<std::string>> removed;
};

// Requests are only logged and succeed at once; a test that wants a hash to arrive must pass the
// info to the accumulator itself. The log has no lock, so calls to the delegate must not overlap.
class RecordingAccumulatorDelegate final : public EquivalenceCandidatesAccumulatorDelegate {
public:
    dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind) override {
        recorded.hashRequests.push_back(relativeNameOf(node) + ":" + std::string(hashKindName(hashKind)));
        return dispatch::makeSucceededFuture();
    }
    dispatch::Future<void> matchSymLink(const MatchingNodePtr& node) override {
        recorded.linkRequests.push_back(relativeNameOf(node));
        return dispatch::makeSucceededFuture();
    }
    void accumulationProgressChanged(std::int64_t, std::int64_t, const std::optional<FileUrl>&) override {}
    EquivalenceCandidatesAccumulationMode accumulationMode() const override { return mode; }
    void equivalenceCandidateDidAddDuplicates(const EquivalenceCandidateBridgePtr&,
                                              const std::vector<DuplicateCandidateBridgePtr>& added) override {
        recorded.added.push_back(namesOf(added));
    }
    void equivalenceCandidateDidRemoveDuplicates(const EquivalenceCandidateBridgePtr&,
                                                 const std::vector<DuplicateCandidateBridgePtr>& removed) override {
        recorded.removed.push_back(namesOf(removed));
    }

    Recorded recorded;
    EquivalenceCandidatesAccumulationMode mode = EquivalenceCandidatesAccumulationMode::finite;
};

// Answers digest requests as a scan does: it hands the provider the node's digest info before it
// completes the request. The digest is `digestByName` for the node's name (a byte standing for
// its content), computed on a background thread after an optional delay. Thread-safe.
class DigestingProviderDelegate final : public EquivalenceCandidatesProviderDelegate {
public:
    // The answer keeps a plain pointer to this delegate and a reference to the provider, so both
    // must outlive every answer still queued or running. The node is held by its shared pointer.
    dispatch::Future<void> calculateHash(const MatchingNodePtr& node, HashKind hashKind, EquivalenceCandidatesProvider& provider) override {
        {
            std::lock_guard lock(mutex_);
            hashRequests_.push_back(relativeNameOf(node) + ":" + std::string(hashKindName(hashKind)));
        }
        // The answer captures a copy that shares its state with this promise, so the future
        // returned below completes when the copy succeeds.
        dispatch::Promise<void> promise;
        auto answer = [this, node, hashKind, &provider, promise] {
            // Sleeping happens outside the lock, so slow answers can overlap and finish in any
            // order. The delay function may therefore be called from several threads at once.
            if (delay) std::this_thread::sleep_for(delay());
            const auto name = relativeNameOf(node);
            std::optional<std::uint8_t> content;
            {
                // The digest is looked up when the answer runs, not when the hash was requested,
                // so a setDigest made in between still counts. Only the byte is copied out under
                // the lock: if it were held during add, a match reported from inside that call
                // would lock the same mutex again and deadlock.
                std::lock_guard lock(mutex_);
                auto found = digestByName.find(name);
                if (found != digestByName.end()) content = found->second;
            }
            // A name without a digest adds nothing, yet its request still succeeds below; this
            // plays a file whose hash could not be had.
            if (content) {
                const auto size = node->attributes().exactSize();
                if (hashKind == HashKind::exact) {
                    provider.add(node, ExactHashEquivalenceInfo::make(digestOf(*content, size)));
                } else {
                    // Every kind other than exact comes here, and the digest carries the requested
                    // kind along.
                    provider.add(node, ExactAudioHashEquivalenceInfo::make(digestOf(*content, size, hashKind)));
                }
            }
            promise.succeed();
        };
        if (answerLater) {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(answer));
        } else {
            dispatch::backgroundExecutor()->execute(std::move(answer));
        }
        return promise.future();
    }
    // The request is logged and succeeds at once, with no info added for the link.
    dispatch::Future<void> matchSymLink(const MatchingNodePtr& node, EquivalenceCandidatesProvider&) override {
        std::lock_guard lock(mutex_);
        linkRequests_.push_back(relativeNameOf(node));
        return dispatch::makeSucceededFuture();
    }
    void didMatchDuplicates(std::int64_t size, const std::vector<DuplicateCandidateBridgePtr>& duplicates,
                            const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider&) override {
        std::lock_guard lock(mutex_);
        matches_.push_back({equivalence->equivalenceKind().rawValue(), size, namesOf(duplicates)});
    }
    void didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>& duplicates, const EquivalenceCandidateBridgePtr&,
                              EquivalenceCandidatesProvider&) override {
        std::lock_guard lock(mutex_);
        unmatches_.push_back(namesOf(duplicates));
    }
    void accumulationProgressChanged(std::int64_t, std::int64_t, const std::optional<FileUrl>&, EquivalenceCandidatesProvider&) override {}

    // Equality compares the names in order, so an expected match must list them as the callback
    // delivered them.
    struct Match {
        std::string kind;
        std::int64_t size;
        std::vector<std::string> names;
        friend bool operator==(const Match&, const Match&) = default;
    };

    // Runs the answers held back so far (with answerLater), on the calling thread.
    void answerPending() {
        // The queue is swapped out because the answers take the mutex themselves. Requests that
        // arrive while they run go into the emptied queue and wait for the next call.
        std::vector<std::function<void()>> pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(pending_);
        }
        for (auto& answer : pending) answer();
    }
    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }
    // Like the other getters, returns a copy made under the lock, since background answers may
    // cause new entries while the test inspects it.
    std::vector<std::string> hashRequests() const {
        std::lock_guard lock(mutex_);
        return hashRequests_;
    }
    std::vector<std::string> linkRequests() const {
        std::lock_guard lock(mutex_);
        return linkRequests_;
    }
    std::vector<Match> matches() const {
        std::lock_guard lock(mutex_);
        return matches_;
    }
    std::vector<std::vector<std::string>> unmatches() const {
        std::lock_guard lock(mutex_);
        return unmatches_;
    }
    void setDigest(const std::string& name, std::uint8_t content) {
        std::lock_guard lock(mutex_);
        digestByName[name] = content;
    }

    // Set before use.
    bool answerLater = false;
    // Left empty, it means no sleep; otherwise it is asked anew for each answer, so the delays can
    // vary.
    std::function<std::chrono::microseconds()> delay;

private:
    // Guards the members below it; mutable so that the const getters can lock it too.
    mutable std::mutex mutex_;
    std::map<std::string, std::uint8_t> digestByName;
    std::vector<std::function<void()>> pending_;
    std::vector<std::string> hashRequests_;
    std::vector<std::string> linkRequests_;
    std::vector<Match> matches_;
    std::vector<std::vector<std::string>> unmatches_;
};

}  // namespace quorin::accumulation_testing
