#pragma once
// Shared by the tests of several modules. A fresh folder under $QUORIN_TEST_TMP (or the system's temporary folder), removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* root = std::getenv("QUORIN_TEST_TMP");
        std::filesystem::path base = root && *root ? root : std::filesystem::temp_directory_path().string();
        std::filesystem::create_directories(base);
        std::string pattern = (base / "quorin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
