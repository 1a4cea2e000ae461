#pragma once
// SampledDigestPrefilter: the scan's digest step in two stages, so that a large file is read whole
// only when another file could be equal to it.
//
// Stage one reads a node's sampled digest (a few chunks) and files it in a table by kind, size
// and sample. A node whose sample no other node of its kind and size shares answers with no key:
// nothing can be its exact duplicate yet. Stage two starts when a node's sample meets one already
// in the table: that node's full digest is taken on the calling thread and returned, and the full
// digests of the earlier holders that have none yet are started on the executor, each inside the
// processing group (entered before digest() returns, so a group that waits for the request waits
// for them too) and handed to the handler given with the holder's request. When the sample read
// every byte (a small file or payload), it is the full digest: no second read.
// A sampled digest never leaves this unit; what it hands out always covers every byte.
//
// Cost: the table holds one entry per requested node: its sample and what it keeps of the request
// while the node waits (WaitingNode), in one record, and a reference to it in two open-addressing
// indexes (SampledDigestTable): about 120 bytes for a small file's entry whose record is 40 bytes.
// digest() does O(1) expected table work. All methods are safe from several threads; the table is
// split in shares with a lock each, so digests of several threads seldom wait for one another.
// The entries, with the records made with digestKeeping(), take memory of the table's own, mapped in
// large chunks and given back to the system whole when forgetAll() releases them; an entry dropped
// before (a node asked about again, forget()) leaves its bytes unused until then.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashCalculator.h"
#include "base/Sources/FileUrl.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/Future.h"
#include "platform/error/Result.h"

namespace quorin {

class SampledDigestPrefilter {
public:
    // Receives the full digest, or its error, of a node whose sample a later node shared.
    using FullDigestHandler = std::function<void(const Result<ExactFileHash>&)>;

    struct Request {
        // The node's URL: a later request under the same path replaces this node's entry. The
        // table keeps this URL (whose text copies share), not a copy of its path.
        FileUrl nodeURL;
        // Its URL, when it has the node URL's location, is kept as the node's URL: give a copy of
        // nodeURL, so that both share one property record.
        ExactHashingSubject subject;
        std::optional<std::int64_t> audioContentSize;  // exactAudioContent only
        HashKind kind = HashKind::exact;
        FullDigestHandler onLaterFullDigest;
    };

    struct Statistics {
        std::int64_t sampledDigests = 0;
        std::int64_t sampledBytes = 0;
        std::int64_t fullDigests = 0;    // full digests read after a sample (not counting reused samples)
        std::int64_t fullBytes = 0;
        std::int64_t reusedSamples = 0;  // samples that covered every byte and served as the full digest
    };

    // What the table keeps of a request while its node waits for another node to share its sample
    // (most nodes wait to the end of a scan). A caller that keeps a record of each node anyway (a
    // scan keeps its nodes) gives one that remakes the request from that record, so that the table
    // holds no copy of the node's path, identity or handler; without one, the table keeps the
    // request itself, packed (WaitingDigestRequest).
    class WaitingNode {
    public:
        virtual ~WaitingNode() = default;
        // The path of the request's node URL. Asked only to tell apart two entries whose paths hash
        // alike (a node asked about again, as a rule), so it may put the path together.
        virtual std::string path() const = 0;
        // The request as it was given; asked at most once, by a later digest() on its caller's
        // thread, when the node's full digest starts. The path stays.
        virtual Request takeRequest() = 0;
    };

    // The alignment the table keeps a record at (digestKeeping()).
    static constexpr std::size_t kWaitingNodeAlignment = 8;

    SampledDigestPrefilter(dispatch::ExecutorPtr executor, dispatch::DispatchGroup processingGroup,
                           DiskAdmission& admission = defaultDiskAdmission());
    ~SampledDigestPrefilter();
    SampledDigestPrefilter(const SampledDigestPrefilter&) = delete;
    SampledDigestPrefilter& operator=(const SampledDigestPrefilter&) = delete;

    // Blocks the calling thread for the reads. The node's full digest when another node shares its
    // sample; none when its sample is unique so far; an error of the sampled or full digest.
    // `waiting`, when given, is kept in place of the request while the node waits: its path must be
    // the request's node URL's, and the request it remakes the one given with the handler to hear
    // the node's later digest (the handler of the request given is then never called).
    Result<std::optional<ExactFileHash>> digest(Request request, std::shared_ptr<WaitingNode> waiting = nullptr);
    // As digest(request, waiting), with the record a `Node` made from `args` in the table's own
    // memory, which goes back to the system whole when the table is released (forgetAll()), for a
    // caller that makes a record for each of its requests. No pointer to the record may outlive it.
    // The record is kept inside its entry, found from it by where it starts: a `Node` whose
    // WaitingNode base does not start it (a second base) is refused with std::logic_error.
    template <typename Node, typename... Args>
    Result<std::optional<ExactFileHash>> digestKeeping(Request request, Args&&... args) {
        static_assert(std::is_base_of_v<WaitingNode, Node>);
        static_assert(alignof(Node) <= kWaitingNodeAlignment, "a record is kept at 8-byte alignment");
        class Made final : public WaitingNodeMaker {
        public:
            explicit Made(std::tuple<Args&&...> args) : args_(std::move(args)) {}
            std::size_t bytes() const override { return sizeof(Node); }
            WaitingNode* makeAt(void* place) override {
                return std::apply([&](auto&&... made) { return new (place) Node(std::forward<decltype(made)>(made)...); },
                                  std::move(args_));
            }

        private:
            std::tuple<Args&&...> args_;
        };
        Made made(std::forward_as_tuple(std::forward<Args>(args)...));
        return digestWith(std::move(request), &made);
    }

    // Starts reading into the page cache, without waiting, the bytes digest() will read first for a
    // request of `subject` and `kind` (startSampledExactFileReads): the bytes started. An audio
    // payload's place is known only from reading its container: none is read ahead (0).
    Result<std::uint64_t> startSampleReads(const ExactHashingSubject& subject, HashKind kind);

    // Drops the node's entry (a removed or changed file); a full digest in flight still completes.
    void forget(const std::filesystem::path& nodePath);
    // Drops every entry, for a caller that asks for no more digests: the table costs hundreds of
    // bytes per node. The entries are gone at once; they are destroyed on the executor, in parts at
    // once, and the future completes when all of them are and the table's memory is back at the
    // system (also when the executor dropped the work; a digest() still under way keeps the memory
    // until it ends). Full digests in flight still complete; the statistics stay.
    dispatch::Future<void> forgetAll();

    Statistics statistics() const;

    struct State;

private:
    // Makes, once, the record a request keeps in the table (see digest()), in the place given: of
    // bytes() bytes, at kWaitingNodeAlignment. The record's WaitingNode starts at the place, as it
    // does in a class whose one base it is.
    class WaitingNodeMaker {
    public:
        virtual std::size_t bytes() const = 0;
        virtual WaitingNode* makeAt(void* place) = 0;

    protected:
        ~WaitingNodeMaker() = default;
    };

    // Without a maker, the table keeps the request itself.
    Result<std::optional<ExactFileHash>> digestWith(Request request, WaitingNodeMaker* maker);

    std::shared_ptr<State> state_;
};

}  // namespace quorin
