#pragma once
// The plain system log the base library and the toolkit report their own troubles to (they do not
// use the application's logger). Lines go to standard error unless a sink is installed.

#include <functional>
#include <string>

namespace quorin {

void TZSystemLog(const std::string& line);

using TZSystemLogSink = std::function<void(const std::string&)>;
// Installs `sink` (null restores standard error); returns the previous one.
TZSystemLogSink TZSetSystemLogSink(TZSystemLogSink sink);

}  // namespace quorin
