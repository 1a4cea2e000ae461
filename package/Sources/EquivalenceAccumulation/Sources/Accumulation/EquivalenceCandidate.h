#pragma once
// EquivalenceCandidate<Duplicate>: one candidate group: the info of the member that opened it, the
// claim its nodes receive when it is published, and its members in order of arrival. It owns its
// members; they point back to it weakly. It holds its delegate weakly and tells it, synchronously,
// about members added with notification. It never looks for repeated members: adding one member
// object twice puts it in twice.
//
// Cost: adding is amortised O(1) per member; reading all members is O(n).

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"

namespace quorin {

template <typename Duplicate>
class EquivalenceCandidate : public EquivalenceCandidateBridge {
    struct Key {};

public:
    using Info = typename Duplicate::InfoType;
    using DuplicatePtr = std::shared_ptr<Duplicate>;

    EquivalenceCandidate(Key, std::shared_ptr<const Info> equivalenceInfo, std::weak_ptr<EquivalenceCandidateDelegate> delegate,
                         MatchingNodeClaimers claimer)
        : equivalenceInfo_(std::move(equivalenceInfo)), delegate_(std::move(delegate)), claimer_(claimer) {}

    // An empty group.
    static std::shared_ptr<EquivalenceCandidate> make(std::shared_ptr<const Info> equivalenceInfo,
                                                      std::weak_ptr<EquivalenceCandidateDelegate> delegate,
                                                      MatchingNodeClaimers claimer) {
        return std::make_shared<EquivalenceCandidate>(Key{}, std::move(equivalenceInfo), std::move(delegate), claimer);
    }

    const std::shared_ptr<const Info>& equivalenceInfo() const { return equivalenceInfo_; }
    const std::weak_ptr<EquivalenceCandidateDelegate>& delegate() const { return delegate_; }
    const std::vector<DuplicatePtr>& duplicates() const { return duplicates_; }
    // Replaces the members as given: no back references are set and nobody is told.
    void setDuplicates(std::vector<DuplicatePtr> duplicates) { duplicates_ = std::move(duplicates); }

    // Appends the members in order, points each back to this group, and, when asked and the
    // delegate lives, tells it which members were added.
    void add(const std::vector<DuplicatePtr>& added, bool notifyingDelegate = true) {
        const auto first = duplicates_.size();
        duplicates_.insert(duplicates_.end(), added.begin(), added.end());
        adopt(std::span<const DuplicatePtr>(duplicates_).subspan(first), notifyingDelegate);
    }
    // The same for one member, which needs no list of its own: a scan adds its files one at a time.
    void add(const DuplicatePtr& member, bool notifyingDelegate = true) {
        duplicates_.push_back(member);
        adopt({&duplicates_.back(), 1}, notifyingDelegate);
    }

    static std::vector<DuplicateCandidateBridgePtr> bridges(std::span<const DuplicatePtr> members) {
        return std::vector<DuplicateCandidateBridgePtr>(members.begin(), members.end());
    }

    // --- EquivalenceCandidateInfo and EquivalenceCandidateBridge.
    std::vector<std::shared_ptr<const DuplicateCandidateInfo>> duplicateInfos() const override {
        return std::vector<std::shared_ptr<const DuplicateCandidateInfo>>(duplicates_.begin(), duplicates_.end());
    }
    std::size_t duplicatesCount() const override { return duplicates_.size(); }
    EquivalenceKind equivalenceKind() const override { return equivalenceInfo_->kind(); }
    std::optional<MatchCriterion> matchCriterion() const override {
        if (duplicates_.empty()) return std::nullopt;
        return duplicates_.front()->matchCriterion();
    }
    MatchingNodeClaimers claimer() const override { return claimer_; }
    EquivalenceInfoPtr equivalenceInfoBridge() const override { return equivalenceInfo_; }
    void forEachDuplicate(const std::function<void(const DuplicateCandidateBridgePtr&)>& body) const override {
        for (const auto& member : duplicates_) body(member);
    }

private:
    // Points the members just appended back to this group and tells the delegate, which gets its
    // own list of them: it may change the group.
    void adopt(std::span<const DuplicatePtr> added, bool notifyingDelegate) {
        const auto self = shared_from_this();
        for (const auto& member : added) member->setEquivalenceCandidate(self);
        if (!notifyingDelegate) return;
        if (auto delegate = delegate_.lock()) delegate->equivalenceCandidateDidAddDuplicates(self, bridges(added));
    }

    const std::shared_ptr<const Info> equivalenceInfo_;
    const std::weak_ptr<EquivalenceCandidateDelegate> delegate_;
    const MatchingNodeClaimers claimer_;
    std::vector<DuplicatePtr> duplicates_;
};

}  // namespace quorin
