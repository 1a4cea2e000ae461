#pragma once
// What the nodes validator decided about one node: whether it is left out of processing, how it
// counts in its folder (regular: may be matched and counts as matchable; transparent: not matched
// and counts neither way; untouchable: not matched and counts as unsafe to match) and which full
// paths inside it are still to be walked although the node itself is excluded.

#include <string>
#include <vector>

#include "FileModel/Sources/Preferences/ContainerMembershipMode.h"

namespace quorin {

struct NodeValidationReport {
    bool isIgnored = false;
    ContainerMembershipMode membershipMode = ContainerMembershipMode::regular;
    std::vector<std::string> pathsToEnumerate;

    friend bool operator==(const NodeValidationReport&, const NodeValidationReport&) = default;
};

}  // namespace quorin
