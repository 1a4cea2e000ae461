#pragma once
// Reading another installed edition's preferences without changing anything of it: its settings
// file parsed from a capped read (never opened as a settings store, which would set a damaged
// file aside), and its preferences store opened through the reader of databases we do not own,
// always from a private copy (with its "-wal"), where an older layout is brought up to this
// edition's. A store that is damaged, written by a newer edition (properties this model lacks),
// empty, or a database without a store's tables, is refused.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Tools/Sources/Value.h"
#include "platform/error/Result.h"
#include "platform/objectstore/ForeignDatabase.h"

namespace quorin {

// More than any settings file holds.
inline constexpr std::size_t kMaxOtherEditionDefaultsBytes = 4u << 20;

// The values of a settings file by their keys as stored ("preferences-workflow-module.<key>" for
// the preferences storage's), each as the JSON form the storage restores from.
Result<std::map<std::string, Value>> readOtherEditionDefaults(const std::filesystem::path& file);

// The private copy of the store, checked and brought up to this model; the copy goes with the
// returned object.
Result<std::unique_ptr<objectstore::ForeignDatabase>> openOtherEditionStore(const std::filesystem::path& storeFile,
                                                                            const std::filesystem::path& copiesRoot = {});

}  // namespace quorin
