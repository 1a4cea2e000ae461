#pragma once
// The other half of the restart test: this test program started again with
// QUORIN_SCHEDULE_WEEKLY_AND_WAIT=<store file> schedules the weekly reminder into that store, says
// "ready" on standard output and waits to be killed.

namespace quorin::testing {

inline constexpr const char* kScheduleAndWaitVariable = "QUORIN_SCHEDULE_WEEKLY_AND_WAIT";
int scheduleWeeklyReminderAndWait(const char* storeFile);

}  // namespace quorin::testing
