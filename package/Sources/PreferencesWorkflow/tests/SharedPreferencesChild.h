#pragma once
// The other process of the shared preferences tests: this test program started again with
// QUORIN_PREFERENCES_FILE=<settings file> and QUORIN_PREFERENCES_MEMBER=<member of the mixed
// preferences> builds a preferences controller over that file, says "ready", waits for a byte on
// standard input, then sets the member to 1 to kChangeCount, one turn of the main loop per
// kChangesPerTurn changes (writing them, then taking what the other process wrote, as the
// application's watch of the file would), and ends (0 when every change and write succeeded).

namespace sharedpreferenceschild {

inline constexpr const char* kFileVariable = "QUORIN_PREFERENCES_FILE";
inline constexpr const char* kMemberVariable = "QUORIN_PREFERENCES_MEMBER";
inline constexpr int kChangeCount = 100;
inline constexpr int kChangesPerTurn = 10;

int changeMemberWhenTold(const char* file, const char* member);

}  // namespace sharedpreferenceschild
