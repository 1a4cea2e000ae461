#pragma once
// A copy the duplicates monitor found, with when it was found and how far the user was told.
// Stored under the entity "RecentDuplicate" of the file model.
//
// The status only goes up: found → notified (announced in a notification) → viewed (shown in the
// list of recently found copies). A stored raw value that names no status reads as found.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNDuplicate;

enum class QNRecentDuplicateStatus : std::int64_t { found = 0, notified = 1, viewed = 2 };

// The status of a raw value 0, 1 or 2; none otherwise.
std::optional<QNRecentDuplicateStatus> recentDuplicateStatusFromRawValue(std::int64_t rawValue);
// Whether `to` is further on than `from`.
bool canBeUpgraded(QNRecentDuplicateStatus from, QNRecentDuplicateStatus to);

class QNRecentDuplicate : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNRecentDuplicate";
    static constexpr const char* kDuplicateKey = "duplicate";
    static constexpr const char* kFoundDateKey = "foundDate";
    static constexpr const char* kStatusKey = "status";

    std::shared_ptr<QNDuplicate> duplicate() const;
    void setDuplicate(const std::shared_ptr<QNDuplicate>& duplicate);
    std::optional<objectstore::Date> foundDate() const;
    void setFoundDate(objectstore::Date date);

    QNRecentDuplicateStatus status() const;
    void setStatus(QNRecentDuplicateStatus status);
    // Sets `status` only when it is further on than the stored one; answers whether it did.
    bool raiseStatus(QNRecentDuplicateStatus status);
};

}  // namespace quorin
