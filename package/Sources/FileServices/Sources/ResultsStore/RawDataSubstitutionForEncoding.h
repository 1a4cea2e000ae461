#pragma once
// Adopted by a class whose objects are kept once per results store and shared by the nodes that
// refer to them (the cleaning service's sessions): when a node is archived through a
// RawDataStorage, such an object met inside it is asked for a stand-in to archive instead. Scan
// locations and media-library folder nodes, whose classes live below this module, are replaced by
// the storage itself in the same way.

#include <optional>
#include <string>

#include "platform/archive/Archive.h"

namespace quorin {

class RawDataStorage;

class RawDataSubstitutionForEncoding {
public:
    virtual ~RawDataSubstitutionForEncoding() = default;

    // The object to archive in place of this one (typically RawDataStorage::substitution() for the
    // position of an equal object in the storage's list of its kind); null archives this object.
    virtual archive::CodablePtr substitutionForEncoding(RawDataStorage& storage) const = 0;
    // The value that tells this object apart from the others of its list, recorded beside a
    // stand-in's index and compared when it is decoded; none when the position alone names it.
    virtual std::optional<std::string> substitutionCheckValue() const { return std::nullopt; }
};

}  // namespace quorin
