#pragma once
// The fixture of the Trash tests: the test's own folder, which the mount table given here says is
// one volume holding the home trash too.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/Trash.h"
#include "platform/fs/tests/WalkTestSupport.h"

namespace quorin::fs::testing {

class HomeTrashTest : public ::testing::Test {
protected:
    Trash trash(std::shared_ptr<const SystemCalls> calls = liveSystemCalls()) const {
        MountEntry volume;
        volume.mountPoint = tree.root();
        return Trash(homeTrash(), FileOps(std::move(calls)), ::getuid(), [volume] { return Result<MountTable>(MountTable({volume})); });
    }
    std::filesystem::path homeTrash() const { return tree / "home/.local/share/Trash"; }
    // The sorted names in one of the home trash's folders ("files", "info"); none when it is missing.
    std::vector<std::string> namesIn(const std::string& subfolder) const {
        std::vector<std::string> names;
        if (!std::filesystem::exists(homeTrash() / subfolder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(homeTrash() / subfolder)) {
            names.push_back(entry.path().filename().native());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempTree tree;
};

}  // namespace quorin::fs::testing
