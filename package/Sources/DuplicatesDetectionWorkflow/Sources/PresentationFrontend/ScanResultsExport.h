#pragma once
// The two exports of the scan results that the detection window's save panels lead to: the paths of
// the selected copies as text, and every group shown as JSON (a developer's tool). The frontend runs
// one when its panel answers with a file and shows the error of a failed one.
//
// Each replaces the file at the chosen path in one step: the contents go to a new file in the same
// folder, which is renamed over the target only once every byte is on disk. A failure at any point
// (a full disk, a group the JSON cannot describe) removes the new file and leaves the target as it
// was, or absent. The exports are written with mode 0600, like every file the application writes.
//
// Names are kept exactly: the text holds each path's bytes as they are (a name need not be UTF-8),
// and the JSON writes paths through exportPathText, which reads back to the same bytes.
//
// Main thread only: both read the groups the scan-results model shows.

#include <filesystem>

#include "platform/error/Result.h"

namespace quorin {

class ScanResultsModel;

// The selected copies that should still exist, a blank line between two paths.
Result<void> writeSelectedDuplicatesExport(const ScanResultsModel& model, const std::filesystem::path& target);
// Every group of the model, pretty-printed.
Result<void> writeEquivalencesJSONExport(const ScanResultsModel& model, const std::filesystem::path& target);

}  // namespace quorin
