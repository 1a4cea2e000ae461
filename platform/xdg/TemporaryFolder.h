#pragma once
// A private temporary folder (mode 0700) below $QUORIN_TEST_TMP, or the system's temporary folder
// when that is unset, removed with its contents when the object goes. For tests and benchmarks:
// they never write below the real home folder.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quorin::xdg {

class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "quorin") {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        const std::filesystem::path parent = base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed below " + parent.string());
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quorin::xdg
