/*
 * Gives a test a uniquely named directory that lives as long as the object does.
 */
#pragma once
// A temporary folder below $QUORIN_TEST_TMP (or the system's temp folder), removed at the end.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TemporaryFolder {
public:
    TemporaryFolder() {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "specifictools-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so the real name is known only after
        // this call and path_ is set from pattern below it.
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The overload taking an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
