#pragma once
// Asking the desktop's file manager to show an item selected: org.freedesktop.FileManager1
// ShowItems on the session bus, with the item's file URI made from its path's bytes (a name that
// is not UTF-8 is found as it is).
//
// The call does not block the caller; its answer comes through the Qt event loop on the main
// thread. No file manager on the bus, or an error reply, answers false.

#include <filesystem>
#include <functional>
#include <string>

namespace quorin {

inline constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
inline constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
inline constexpr const char* kFileManagerInterface = "org.freedesktop.FileManager1";

// "file://" and the path with every byte but unreserved ones and '/' percent-encoded.
std::string fileURIOfPath(const std::filesystem::path& path);

// `path` should be absolute; `answered` is called once.
void showItemInFileManager(const std::filesystem::path& path, std::function<void(bool shown)> answered);

}  // namespace quorin
