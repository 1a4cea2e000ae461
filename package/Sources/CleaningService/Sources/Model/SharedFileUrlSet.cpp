/*
 * Copies of a set hold one store until a writer needs its own: inserting goes through ownSet,
 * which duplicates a shared store first, except that an empty set just adopts the other's.
 */
#include "CleaningService/Sources/Model/SharedFileUrlSet.h"

namespace quorin {

SharedFileUrlSet::SharedFileUrlSet(std::initializer_list<FileUrl> urls) {
    if (urls.size() > 0) urls_ = std::make_shared<Set>(urls);
}

const SharedFileUrlSet::Set& SharedFileUrlSet::emptySet() {
    // Never deleted, so iterators into it stay valid even during exit.
    static const Set* none = new Set();
    return *none;
}

SharedFileUrlSet::Set& SharedFileUrlSet::ownSet() {
    if (!urls_) {
        urls_ = std::make_shared<Set>();
    } else if (urls_.use_count() > 1) {
        urls_ = std::make_shared<Set>(*urls_);
    }
    return *urls_;
}

void SharedFileUrlSet::insert(const FileUrl& url) { ownSet().insert(url); }

void SharedFileUrlSet::insert(const SharedFileUrlSet& other) {
    if (other.empty() || other.urls_ == urls_) return;
    if (empty()) {
        urls_ = other.urls_;
        return;
    }
    ownSet().insert(other.urls_->begin(), other.urls_->end());
}

}  // namespace quorin
