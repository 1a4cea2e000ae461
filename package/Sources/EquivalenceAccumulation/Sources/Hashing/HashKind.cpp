/*
 * Maps each digest kind to its fixed name, and any value outside the enumeration to "unknown".
 */
#include "EquivalenceAccumulation/Sources/Hashing/HashKind.h"

namespace quorin {

std::string_view hashKindName(HashKind kind) {
    switch (kind) {
        case HashKind::exact: return "exact";
        case HashKind::exactAudioContent: return "exactAudioContent";
    }
    return "unknown";
}

}  // namespace quorin
