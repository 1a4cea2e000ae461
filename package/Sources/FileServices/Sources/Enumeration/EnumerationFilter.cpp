#include "FileServices/Sources/Enumeration/EnumerationFilter.h"

namespace quorin {

EnumerationFilterPredicate EnumerationFilter::minimumSize(std::int64_t size) {
    return [size](const EnumeratedItem& item) {
        if (item.stat == nullptr) return false;
        if (item.stat->isDirectory()) return true;
        // A negative minimum lets every file through; the comparison stays unsigned otherwise.
        return size < 0 || item.stat->size > static_cast<std::uint64_t>(size);
    };
}

}  // namespace quorin
