#pragma once
// The desktop's file manager as the monitor's actions reveal a finding in it. Main thread only.

#include "DuplicatesMonitor/Sources/Actions/FileManagerRevealer.h"

namespace quorin {

class DesktopFileManagerRevealer final : public FileManagerRevealer {
public:
    void reveal(const std::filesystem::path& path, std::function<void(bool shown)> completion) override;
};

}  // namespace quorin
