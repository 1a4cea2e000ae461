#pragma once
// The application's settings file: the process's standard defaults store is kept in
// "<config home>/<base identifier>/UserDefaults.json", so settings outlive the run. When the file
// cannot be opened the store stays in memory for this run and the reason is logged.

#include <filesystem>

namespace quorin::app {

// Where the standard store is kept, below the current XDG folders.
std::filesystem::path standardDefaultsFile();

// Opens the file and makes it the standard store, and makes that store what the base library's
// defaults reader (TZSetDefaultsReader) reads. Its writes wait for the end of the main loop's turn,
// and a watch of the file's folder brings in what other processes change in it. Called in main after the process identity is set,
// before anything reads a setting. A damaged file is set aside with a log line and the defaults apply.
void installStandardDefaults();

}  // namespace quorin::app
