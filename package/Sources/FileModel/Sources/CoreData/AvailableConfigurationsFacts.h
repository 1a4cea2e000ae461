#pragma once
// A group's available selection configurations kept beside their archive in the group's
// "availableConfigurationsFacts", so that opening a large store reads a few bytes per group (which
// strategies, which copies the automatic selection chose) instead of decoding every list.
//
// The stored form is tied to the exact archive it was made with: it records the archive's length
// and its hash (hashOfArchive, NodeCountingFacts.h), and reads back only against those very bytes.
// Facts that meet other bytes (a list written by a path that did not write them, a store written
// before they existed) or damaged facts read as none, and the reader decodes the archive instead. The writer vouches that the archive decodes to the configurations it made the
// facts of, as the archive was made from them.
//
// Layout, integers little-endian: [0] layout 1, [1..9) archive length, [9..17) archive hash,
// [17..21) configuration count; then per configuration, in list order: its strategy id's length n
// (one byte), the id's n bytes, the original identifier (8 bytes), the count k of selected
// identifiers (4 bytes) and the k identifiers ascending (8 bytes each). Reading costs one pass over
// the archive (the hash) and the configurations' own allocations.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "platform/objectstore/Value.h"

namespace quorin {

// The group's attribute that holds them (binary).
inline constexpr const char* kAvailableConfigurationsFactsKey = "availableConfigurationsFacts";

// The stored form of `configurations` (none empty) archived as `archivedList`; none when they do
// not fit the layout (more than 2³² configurations or selected identifiers).
std::optional<objectstore::Bytes> storedConfigurationsFacts(std::span<const SelectionConfigurationPtr> configurations,
                                                            std::span<const std::uint8_t> archivedList);
// The configurations `stored` holds when it was made with `archivedList`; none otherwise (other
// bytes, facts cut short or grown, another layout, a strategy id of no strategy, identifiers out of
// order).
std::optional<std::vector<SelectionConfigurationPtr>> readStoredConfigurationsFacts(std::span<const std::uint8_t> stored,
                                                                                    std::span<const std::uint8_t> archivedList);

}  // namespace quorin
