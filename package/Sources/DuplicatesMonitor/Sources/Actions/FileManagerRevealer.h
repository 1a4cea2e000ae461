#pragma once
// What shows a file to the user in the desktop's file manager, selected. The answer says whether
// the file manager took the request; it comes later, on the main thread, once.

#include <filesystem>
#include <functional>

namespace quorin {

class FileManagerRevealer {
public:
    virtual ~FileManagerRevealer() = default;
    virtual void reveal(const std::filesystem::path& path, std::function<void(bool shown)> completion) = 0;
};

}  // namespace quorin
