#pragma once
// A set of locations whose copies share one store until one of them changes. A clean's result is
// copied several times on the main thread (its completion, the merge of cleans, the workflow's own
// promise); with 100,000 removed copies each copy of a plain set held the main thread for a tenth
// of a second. A holder that changes the set takes a store of its own first whenever another
// holder shares it, so no copy ever sees another's change.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <unordered_set>

#include "base/Sources/FileUrl.h"

namespace quorin {

class SharedFileUrlSet {
public:
    using Set = std::unordered_set<FileUrl>;
    using const_iterator = Set::const_iterator;

    SharedFileUrlSet() = default;
    SharedFileUrlSet(std::initializer_list<FileUrl> urls) {
        if (urls.size() > 0) urls_ = std::make_shared<Set>(urls);
    }

    bool empty() const { return !urls_ || urls_->empty(); }
    std::size_t size() const { return urls_ ? urls_->size() : 0; }
    bool contains(const FileUrl& url) const { return urls_ && urls_->contains(url); }
    const_iterator begin() const { return urls_ ? urls_->cbegin() : emptySet().cbegin(); }
    const_iterator end() const { return urls_ ? urls_->cend() : emptySet().cend(); }

    void insert(const FileUrl& url) { ownSet().insert(url); }
    // The union with `other`; into an empty set that is `other`'s store itself.
    void insert(const SharedFileUrlSet& other) {
        if (other.empty() || other.urls_ == urls_) return;
        if (empty()) {
            urls_ = other.urls_;
            return;
        }
        ownSet().insert(other.urls_->begin(), other.urls_->end());
    }

private:
    static const Set& emptySet() {
        static const Set* none = new Set();
        return *none;
    }
    Set& ownSet() {
        if (!urls_) {
            urls_ = std::make_shared<Set>();
        } else if (urls_.use_count() > 1) {
            urls_ = std::make_shared<Set>(*urls_);
        }
        return *urls_;
    }

    std::shared_ptr<Set> urls_;  // none: empty
};

}  // namespace quorin
