#pragma once
// The identity store of the process: edition flags, name and versions. The application sets them
// once in main, before the first log line and before other threads start; everything else only
// reads them. Reads and writes are nonetheless locked, so a late write is never a data race.

#include <string>

namespace quorin {

bool TZIsAppStoreVersion();
void TZSetIsAppStoreVersion(bool value);

bool TZIsSiteVersion();
void TZSetIsSiteVersion(bool value);

bool TZIsLudvixVersion();
void TZSetIsLudvixVersion(bool value);

bool TZIsPrivateBetaMode();
void TZSetIsPrivateBetaMode(bool value);

std::string TZAppName();  // "" until set
void TZSetAppName(std::string name);

std::string TZAppDisplayVersion();  // "" until set
void TZSetAppDisplayVersion(std::string version);

std::string TZAppArrangeVersion();  // the build number; "" until set
void TZSetAppArrangeVersion(std::string version);

}  // namespace quorin
