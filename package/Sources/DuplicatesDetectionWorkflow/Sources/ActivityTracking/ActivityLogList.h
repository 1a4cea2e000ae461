#pragma once
// The activity log as the tracking model keeps it: an ordered list that grows by appending in
// place, and whose key-value value is a view rather than a copy. A view is the first size() items
// of one storage as it was when the view was taken; appending keeps every earlier view of that
// storage valid, so announcing each appended item costs O(1) even while observers read old and
// new values (a deselect-all over 40k groups appends, and announces, 40k items). Replacing the
// items starts a new storage, and views taken before keep reading the old one.
//
// Main thread only, like the model that owns it. Appending is amortised O(1); taking a view O(1).

#include <cstddef>
#include <memory>
#include <utility>

#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"

namespace quorin {

class ActivityLogView {
public:
    ActivityLogView() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::shared_ptr<QNActivityLogItem>& operator[](std::size_t index) const { return (*storage_)[index]; }
    // A copy of the viewed items, for a caller that keeps them.
    ActivityLog items() const { return storage_ ? ActivityLog(storage_->begin(), storage_->begin() + size_) : ActivityLog(); }

    // Two empty views are equal; otherwise the same storage seen up to the same size.
    friend bool operator==(const ActivityLogView& a, const ActivityLogView& b) {
        return a.size_ == b.size_ && (a.size_ == 0 || a.storage_ == b.storage_);
    }

private:
    friend class ActivityLogList;
    ActivityLogView(std::shared_ptr<const ActivityLog> storage, std::size_t size) : storage_(std::move(storage)), size_(size) {}

    std::shared_ptr<const ActivityLog> storage_;
    std::size_t size_ = 0;
};

class ActivityLogList {
public:
    const ActivityLog& items() const { return *storage_; }
    ActivityLogView view() const { return ActivityLogView(storage_, storage_->size()); }

    void append(std::shared_ptr<QNActivityLogItem> item) { storage_->push_back(std::move(item)); }
    void replace(ActivityLog items) { storage_ = std::make_shared<ActivityLog>(std::move(items)); }

private:
    std::shared_ptr<ActivityLog> storage_ = std::make_shared<ActivityLog>();
};

}  // namespace quorin
