#pragma once
// The other process of the shared-file tests: this test program started again with
// QUORIN_DEFAULTS_WRITER=<settings file> and QUORIN_DEFAULTS_KEY_PREFIX=<prefix> opens the file,
// says "ready" on standard output, waits for a byte on standard input, then sets
// kChildChangeCount keys "<prefix><n>" to n, waiting for the writes after every kChangesPerFlush
// (so that the two processes' writes interleave many times over), and ends (0 when every change
// and write succeeded).

namespace defaultschild {

inline constexpr const char* kWriterVariable = "QUORIN_DEFAULTS_WRITER";
inline constexpr const char* kKeyPrefixVariable = "QUORIN_DEFAULTS_KEY_PREFIX";
inline constexpr int kChildChangeCount = 1000;
inline constexpr int kChangesPerFlush = 20;

int changeSettingsWhenTold(const char* file, const char* prefix);

}  // namespace defaultschild
