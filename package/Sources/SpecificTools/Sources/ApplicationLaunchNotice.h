#pragma once
// The notice the application object posts on kv::NotificationCenter::defaultCenter(), on the main
// thread, once it has finished launching and before the shell's own did-finish steps: observers
// (the statistician counting the launch) run synchronously, so those steps read their results.

namespace quorin {

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "NSApplicationDidFinishLaunchingNotification";

}  // namespace quorin
