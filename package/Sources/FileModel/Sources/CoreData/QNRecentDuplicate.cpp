/*
 * Stores a found copy's relationship, date and status in a managed object. The status is kept as
 * an integer and passes through recentDuplicateStatusFromRawValue on the way out, so callers only
 * see named cases. Progress goes through raiseStatus, which compares the stored status with the
 * new one before it writes.
 */
#include "FileModel/Sources/CoreData/QNRecentDuplicate.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "base/Sources/SystemLog.h"

namespace quorin {

// The enum has a fixed 64-bit underlying type, so casting any raw value is well defined: 7 matches
// no case and falls through to none.
std::optional<QNRecentDuplicateStatus> recentDuplicateStatusFromRawValue(std::int64_t rawValue) {
    switch (static_cast<QNRecentDuplicateStatus>(rawValue)) {
        case QNRecentDuplicateStatus::found:
        case QNRecentDuplicateStatus::notified:
        case QNRecentDuplicateStatus::viewed: return static_cast<QNRecentDuplicateStatus>(rawValue);
    }
    return std::nullopt;
}

// Relies on the enumerators' numeric order. Equal statuses do not count: notified (1) to notified
// (1) is false.
bool canBeUpgraded(QNRecentDuplicateStatus from, QNRecentDuplicateStatus to) {
    return static_cast<std::int64_t>(to) > static_cast<std::int64_t>(from);
}

std::shared_ptr<QNDuplicate> QNRecentDuplicate::duplicate() const {
    return std::dynamic_pointer_cast<QNDuplicate>(toOne(kDuplicateKey));
}

void QNRecentDuplicate::setDuplicate(const std::shared_ptr<QNDuplicate>& duplicate) { setToOne(kDuplicateKey, duplicate); }

std::optional<objectstore::Date> QNRecentDuplicate::foundDate() const { return get<objectstore::Date>(kFoundDateKey); }

void QNRecentDuplicate::setFoundDate(objectstore::Date date) { setValue(kFoundDateKey, date); }

QNRecentDuplicateStatus QNRecentDuplicate::status() const {
    // A record whose status was never set reads as 0, which is found, and logs nothing.
    const auto rawValue = get<std::int64_t>(kStatusKey).value_or(0);
    auto status = recentDuplicateStatusFromRawValue(rawValue);
    if (!status) {
        systemLog("A recent duplicate has the unknown status %lld; it reads as found", static_cast<long long>(rawValue));
        return QNRecentDuplicateStatus::found;
    }
    return *status;
}

// Writes without comparing, so it can also lower the status; raiseStatus is the one that keeps the
// order.
void QNRecentDuplicate::setStatus(QNRecentDuplicateStatus status) { setValue(kStatusKey, static_cast<std::int64_t>(status)); }

bool QNRecentDuplicate::raiseStatus(QNRecentDuplicateStatus status) {
    // Returning before the write leaves the record untouched. An unknown stored 7 reads as found,
    // so raising it to notified does write 1.
    if (!canBeUpgraded(this->status(), status)) return false;
    setStatus(status);
    return true;
}

}  // namespace quorin
