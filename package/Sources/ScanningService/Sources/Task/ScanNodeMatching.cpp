// How the scanning task hands each node to the matching engine, and answers the engine's requests.
#include <algorithm>
#include <cmath>

#include "EquivalenceAccumulation/Sources/Accumulation/AudioMetadataEquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "EquivalenceAccumulation/Sources/Accumulation/PerceptualImageEquivalenceInfo.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SymlinkTargetPathEquivalenceInfo.h"
#include "FileServices/Sources/Matching/MatchingCompositeNode.h"
#include "FileServices/Sources/Matching/MatchingITunesItemNode.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "ScanningService/Sources/Task/ScanningTask.h"
#include "SpecificTools/Sources/Logging/LoggingContextTag.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/FutureCombinators.h"

namespace quorin {

dispatch::Future<void> ScanningTask::leavingGroupWhenDone(dispatch::Future<void> work) const {
    work.onComplete(dispatch::immediateExecutor(), [group = nodesProcessingGroup_](const Result<void>&) { group.leave(); });
    return work;
}

std::vector<LoggingContextTag> ScanningTask::locationTags(const MatchingNode& node) {
    if (auto url = node.url()) return {LoggingContextTag::location(*url)};
    return {};
}

void ScanningTask::logErrorAt(const Error& error, const MatchingNode& node) const { logError(error, locationTags(node)); }

void ScanningTask::noteUnreadFile(const Error& error, const MatchingNode& node) {
    if (dispatch::isCancellation(error)) return;
    logErrorAt(error, node);
    // The file the digest read: the node's, or a member of a package named by the error.
    const auto* named = error.info(Error::kFilePathKey);
    const auto* path = named ? std::get_if<std::filesystem::path>(named) : nullptr;
    const auto url = node.url();
    unreadFiles_.add(path ? *path : url ? url->path() : std::filesystem::path(), error);
}

void ScanningTask::addInfo(const MatchingNodePtr& node, const EquivalenceInfoPtr& info) {
    if (node->isMatchingAllowed()) equivalenceCandidatesProvider_->add(node, info);
}

void ScanningTask::addSizeInfos(const MatchingNodePtr& node) {
    forEachExactMatchNode(node, [&](const MatchingNodePtr& matchNode) {
        addInfo(node, sizeInfos_.infoOf(matchNode->attributes().exactSize()));
    });
}

dispatch::Future<void> ScanningTask::matchFoundNode(const MatchingNodePtr& node, std::optional<MediaLibraryNodeProgress> progress) {
    auto work = startMatching(node, std::move(progress));
    return work ? std::move(*work) : dispatch::makeSucceededFuture();
}

std::optional<dispatch::Future<void>> ScanningTask::startMatching(const MatchingNodePtr& node,
                                                                  std::optional<MediaLibraryNodeProgress> progress) {
    if (cancellation_.mode()) return dispatch::makeFailedFuture<void>(dispatch::cancellationError());
    auto work = matchNode(node, progress.has_value());
    const auto creditItemAsync = [&](double amount) {
        internalQueue_->async([self = shared_from_this(), node, weight = progress->libraryWeight, amount] {
            self->creditLibrary(weight, amount, node->url());
        });
    };
    if (!work) {
        if (progress) creditItemAsync(progress->progressDelta);
        addToStatistic(*node);
        return std::nullopt;
    }
    // A fraction outside 0...1 (or not a number) would credit more than the item is worth.
    const double fraction = progress && std::isfinite(progress->matchCompletedFraction)
                                ? std::clamp(progress->matchCompletedFraction, 0.0, 1.0)
                                : 0.0;
    if (!progress) {
        updateStatusAsync([node](MutableScanningStatus& status) {
            updateURL(status, *node);
            status.numberOfNodesToMatch += 1;
        });
    } else if (const double credited = progress->progressDelta * fraction; credited > 0) {
        creditItemAsync(credited);
    }
    nodesProcessingGroup_.enter();
    work->onComplete(internalQueue_, [self = shared_from_this(), node, progress, fraction](const Result<void>& outcome) {
        if (progress) {
            self->creditLibrary(progress->libraryWeight, progress->progressDelta * (1 - fraction), node->url());
        } else {
            self->updateStatus([&](MutableScanningStatus& status) {
                updateURL(status, *node);
                status.numberOfMatchedNodes += 1;
            });
        }
        if (!outcome.ok() && !dispatch::isCancellation(outcome.error())) {
            self->logErrorAt(outcome.error(), *node);
        }
        self->addToStatistic(*node);
        self->nodesProcessingGroup_.leave();
    });
    return *work;
}

std::optional<dispatch::Future<void>> ScanningTask::matchNode(const MatchingNodePtr& node, bool isMediaLibraryItem) {
    const auto& scanRules = *impl_.request().scanRules;
    const auto type = node->type();
    // The walk never opens a library package; its items come through the library's enumeration.
    if (type.isMediaLibrary()) {
        sizesFollowWalk_.store(true, std::memory_order_relaxed);
        if (auto library = std::dynamic_pointer_cast<MatchingDirectoryNode>(node)) return processMediaLibraryNode(library);
        return std::nullopt;
    }
    if (!isMediaLibraryItem && scanRules.directoriesMatchEnabled() && type != NodeType::macApplication &&
        std::dynamic_pointer_cast<const MatchingDirectoryNode>(node)) {
        addInfo(node, DirectoryEquivalenceInfo::make());
    }
    if (type == NodeType::macApplication) {
        matchApplication(node);
        return std::nullopt;
    }
    if (type == NodeType::audio && node->attributes().vnodeType() == VNodeType::regular) {
        sizesFollowWalk_.store(true, std::memory_order_relaxed);
        nodesProcessingGroup_.enter();
        return audioStep(node);
    }
    addSizeInfos(node);
    if (type == NodeType::image && scanRules.similarImagesMatchEnabled() && !cancellation_.mode()) {
        nodesProcessingGroup_.enter();
        return imageStep(node);
    }
    return std::nullopt;
}

void ScanningTask::matchApplication(const MatchingNodePtr& node) {
    const auto& scanRules = *impl_.request().scanRules;
    const auto bundleInfo = node->bundleInfo();
    if (!bundleInfo || !bundleInfo->bundleIdentifier() || !bundleInfo->displayVersion()) return;
    const auto sizes = node->url() ? node->url()->fetchDirectorySize() : FileUrl::Sizes{};
    node->attributesPtr()->setDiskSize(sizes.diskSize);
    node->attributesPtr()->setExactSize(sizes.exactSize);
    if (scanRules.applicationsMatchEnabled()) {
        addInfo(node, ExactApplicationEquivalenceInfo::make(*bundleInfo->bundleIdentifier(), *bundleInfo->displayVersion(),
                                                            sizes.diskSize));
    }
    if (scanRules.similarApplicationsMatchEnabled()) {
        addInfo(node, SimilarApplicationEquivalenceInfo::make(*bundleInfo->bundleIdentifier()));
    }
}

dispatch::Future<void> ScanningTask::audioStep(const MatchingNodePtr& node) {
    auto step = dispatch::async(workExecutor_, [self = shared_from_this(), node] {
        if (self->cancellation_.mode()) return;
        const auto& scanRules = *self->impl_.request().scanRules;
        const auto audioInfo = node->audioInfo();
        if (scanRules.similarAudioMatchEnabled()) {
            EquivalenceInfoPtr metadata;
            const auto track = std::dynamic_pointer_cast<const MatchingITunesItemNode>(node);
            if (track && track->iTunesItemInfo()) {
                metadata = AudioMetadataEquivalenceInfo::make(*track->iTunesItemInfo());
            } else if (audioInfo) {
                metadata = AudioMetadataEquivalenceInfo::make(*audioInfo);
            }
            if (metadata) self->addInfo(node, metadata);
        }
        if (scanRules.exactAudioContentMatchEnabled() && audioInfo && audioInfo->contentSize()) {
            self->addInfo(node, AudioSizeEquivalenceInfo::make(*audioInfo->contentSize()));
        } else {
            self->addSizeInfos(node);
        }
    });
    return leavingGroupWhenDone(std::move(step));
}

dispatch::Future<void> ScanningTask::imageStep(const MatchingNodePtr& node) {
    auto step = dispatch::async(workExecutor_, [self = shared_from_this(), node] {
        if (self->cancellation_.mode()) return;
        if (auto hashes = node->imageHash()) self->addInfo(node, PerceptualImageEquivalenceInfo::make(*hashes));
    });
    return leavingGroupWhenDone(std::move(step));
}

// --- The engine's requests

std::optional<ExactHashingSubject> ScanningTask::digestSubject(const MatchingNode& node) {
    const auto identity = walkedIdentity(node);
    auto url = node.url();
    if (!identity || !url) return std::nullopt;
    return ExactHashingSubject{std::move(url), node.attributes().exactSize(), *identity};
}

// A digest request waiting in the prefilter's table: the nodes it was made from, which the scan keeps
// anyway, and which make it again (the walk's facts of a node do not change) when its digest starts.
// The table so keeps no copy of the file's path, identity or handler while the node waits, as most
// nodes do until the scan's end. A file asked about is its own match node: its record keeps the node
// once (OfMember keeps a member of a package beside the package).
// The task is kept as a plain pointer: the table asks for a request only inside a digest() of the
// task's own prefilter, made by the task, which is alive then.
class ScanningTask::WaitingDigest : public SampledDigestPrefilter::WaitingNode {
public:
    class OfMember;

    WaitingDigest(ScanningTask& task, MatchingNodePtr asked, HashKind kind) : task_(task), asked_(std::move(asked)), kind_(kind) {}

    std::string path() const override {
        const auto url = matchNode().url();
        return url ? url->native() : std::string();
    }

    SampledDigestPrefilter::Request takeRequest() override {
        if (auto request = task_.digestRequest(asked_, matchNode(), kind_)) {
            request->onLaterFullDigest = task_.laterDigestHandler(asked_, kind_);
            return std::move(*request);
        }
        // Unreachable (the walk's facts of a node do not change): a request without a file, which
        // fails with the cancellation error before any file is touched.
        SampledDigestPrefilter::Request request;
        request.kind = kind_;
        return request;
    }

protected:
    virtual const MatchingNode& matchNode() const { return *asked_; }

private:
    ScanningTask& task_;
    MatchingNodePtr asked_;
    HashKind kind_;
};

class ScanningTask::WaitingDigest::OfMember final : public WaitingDigest {
public:
    OfMember(ScanningTask& task, MatchingNodePtr asked, MatchingNodePtr member, HashKind kind)
        : WaitingDigest(task, std::move(asked), kind), member_(std::move(member)) {}

private:
    const MatchingNode& matchNode() const override { return *member_; }

    MatchingNodePtr member_;
};

std::optional<SampledDigestPrefilter::Request> ScanningTask::digestRequest(const MatchingNodePtr& asked, const MatchingNode& node,
                                                                           HashKind kind) {
    auto subject = digestSubject(node);
    // Without what the walk saw of the file, a replaced file could not be told apart: no key.
    if (!subject) return std::nullopt;
    SampledDigestPrefilter::Request request;
    request.nodeURL = *subject->url;
    request.subject = std::move(*subject);
    // Audio facts are fetched (and logged as a fetch) only for the digests that use them.
    if (kind == HashKind::exactAudioContent) {
        if (const auto audioInfo = asked->audioInfo()) request.audioContentSize = audioInfo->contentSize();
    }
    request.kind = kind;
    return request;
}

SampledDigestPrefilter::FullDigestHandler ScanningTask::laterDigestHandler(const MatchingNodePtr& asked, HashKind kind) {
    return [weak = weak_from_this(), asked, kind](const Result<ExactFileHash>& digest) {
        auto self = weak.lock();
        if (!self) return;
        if (digest.ok()) {
            self->addInfo(asked, fileHashEquivalenceInfo(kind, *digest));
        } else {
            self->noteUnreadFile(digest.error(), *asked);
        }
    };
}

Result<std::optional<EquivalenceInfoPtr>> ScanningTask::digestInfo(const MatchingNodePtr& asked, const MatchingNodePtr& node,
                                                                   HashKind kind) {
    auto request = digestRequest(asked, *node, kind);
    if (!request) return std::optional<EquivalenceInfoPtr>();
    // The request needs no handler: the prefilter answers it here, and a later node's sample
    // reaches this node through the waiting record's own request.
    auto digest = asked == node ? prefilter_->digestKeeping<WaitingDigest>(std::move(*request), *this, asked, kind)
                                : prefilter_->digestKeeping<WaitingDigest::OfMember>(std::move(*request), *this, asked, node, kind);
    if (!digest.ok()) return digest.error();
    if (!*digest) return std::optional<EquivalenceInfoPtr>();
    return std::optional<EquivalenceInfoPtr>(fileHashEquivalenceInfo(kind, std::move(**digest)));
}

void ScanningTask::addDigestInfo(const MatchingNodePtr& node, const MatchingNodePtr& matchNode, HashKind kind) {
    auto info = digestInfo(node, matchNode, kind);
    if (!info.ok()) {
        noteUnreadFile(info.error(), *node);
        return;
    }
    if (*info) addInfo(node, **info);
}

dispatch::Future<void> ScanningTask::calculateHash(const MatchingNodePtr& node, HashKind hashKind, EquivalenceCandidatesProvider&) {
    if (cancellation_.mode()) return dispatch::makeSucceededFuture();
    // A node of one match node adds its key from the worker that read it, which is safe: no
    // gathering of one digest, no hop through the task's queue, for every file that shares a size.
    // The slots count the request in the processing group themselves.
    const auto submitAlone = [&](const MatchingNodePtr& matchNode) {
        // An empty file's digest fails by definition, and a key of no bytes could never make a
        // copy anyway: asking would only open the file and log an error for each empty file.
        if (hashKind == HashKind::exact && matchNode->attributes().exactSize() <= 0) return dispatch::makeSucceededFuture();
        return hashingSlots_->submit(node, matchNode, hashKind);
    };
    // A file is its own one match node: no list of them is made for it.
    if (!node->asComposite()) return submitAlone(node);
    const auto matchNodes = exactMatchNodes(node);
    if (matchNodes.size() == 1) return submitAlone(matchNodes.front());
    nodesProcessingGroup_.enter();
    std::vector<dispatch::Future<std::optional<EquivalenceInfoPtr>>> digests;
    for (const auto& matchNode : matchNodes) {
        digests.push_back(dispatch::async(workExecutor_, [self = shared_from_this(), node, matchNode, hashKind] {
            return self->digestInfo(node, matchNode, hashKind);
        }));
    }
    auto added = dispatch::all(digests).map(internalQueue_, [self = shared_from_this(), node](
                                                                  const std::vector<std::optional<EquivalenceInfoPtr>>& infos) {
        for (const auto& info : infos) {
            if (info) self->addInfo(node, *info);
        }
    });
    return leavingGroupWhenDone(std::move(added));
}

dispatch::Future<void> ScanningTask::matchSymLink(const MatchingNodePtr& node, EquivalenceCandidatesProvider&) {
    return dispatch::async(workExecutor_, [self = shared_from_this(), node] {
        const auto url = node->url();
        if (self->cancellation_.mode() || !url) return;
        if (auto info = SymlinkTargetPathEquivalenceInfo::makeFromLink(url->path())) self->addInfo(node, info);
    });
}

void ScanningTask::didMatchDuplicates(std::int64_t size, const std::vector<DuplicateCandidateBridgePtr>&,
                                      const EquivalenceCandidateBridgePtr& equivalence, EquivalenceCandidatesProvider&) {
    if (!equivalence->equivalenceKind().duplicatesHaveAccumulatableSize()) return;
    updateStatusAsync([size](MutableScanningStatus& status) { status.estimatedSizeOfFoundDuplicatesValue += size; });
}

void ScanningTask::didUnmatchDuplicates(const std::vector<DuplicateCandidateBridgePtr>&, const EquivalenceCandidateBridgePtr&,
                                        EquivalenceCandidatesProvider&) {
    // The estimate is never lowered: it only tells whether stopping can keep something.
}

void ScanningTask::accumulationProgressChanged(std::int64_t deltaNumberOfItemsToAccumulate, std::int64_t deltaNumberOfAccumulatedItems,
                                               const std::optional<FileUrl>& lastProcessedURL, EquivalenceCandidatesProvider&) {
    updateStatusAsync([=](MutableScanningStatus& status) {
        if (lastProcessedURL) status.latestProcessedURLValue = lastProcessedURL;
        status.numberOfItemsToAccumulate += static_cast<double>(deltaNumberOfItemsToAccumulate);
        status.numberOfAccumulatedItems += static_cast<double>(deltaNumberOfAccumulatedItems);
    });
}

}  // namespace quorin
