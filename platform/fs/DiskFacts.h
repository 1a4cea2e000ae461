#pragma once
// Disk facts: what the machine's mounted volumes lie on, read from the kernel and udev.
//
// Guarantees
// - MountTable (MountTable.h): /proc/self/mountinfo decoded byte-exact; a file's volume is the mount
//   with the longest whole-component mount-point prefix of its path, the top one where mounts stack.
// - BlockDevices (BlockDevices.h): a mounted device traced through device-mapper, md and loop devices
//   down to whole disks, with rotational, removable, attachment bus, serial and model; bounded, never
//   looping.
// - DiskClassifier (DiskClassifier.h): network → external → rotating / solid state → other, in
//   that order.
// - VolumeSurvey (VolumeSurvey.h): every user-visible mount with its disks, class and a stable id
//   (filesystem UUID, else source and mount point); disks carry their serial, else major:minor.
// - MachineFacts (MachineFacts.h): DMI model name, statvfs totals.
// - MountChangeMonitor (MountChangeMonitor.h): a notice after each change of the mount table, to
//   RAII subscribers, on one thread.
// Every reader takes a SystemRoots, so tests run it over a fixture tree.
//
// Not guaranteed: anything the drive itself would have to answer (SMART, medium type beyond the
// kernel's rotational flag); symbolic links inside looked-up paths are not resolved.

#include "platform/fs/BlockDevices.h"
#include "platform/fs/DiskClassifier.h"
#include "platform/fs/MachineFacts.h"
#include "platform/fs/MountChangeMonitor.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/SystemRoots.h"
#include "platform/fs/VolumeSurvey.h"
