#pragma once
// The properties udev recorded for a block device (<run>/udev/data/b<major>:<minor>, "E:KEY=VALUE"
// lines): the serial number, the bus and the filesystem UUID that sysfs does not give.
// A missing database (containers, systems without udev) gives an empty table: callers fall back to
// sysfs.

#include <map>
#include <string>

#include "platform/fs/SystemRoots.h"

namespace quorin::fs {

using UdevProperties = std::map<std::string, std::string>;

UdevProperties parseUdevData(const std::string& text);
UdevProperties readUdevProperties(const SystemRoots& roots, unsigned major, unsigned minor);

}  // namespace quorin::fs
