#pragma once
// A fresh directory for one test, under $QUORIN_TEST_TMP (or the system temp folder), removed with
// everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorin::testing {

class TempDir {
public:
    TempDir() : TempDir(defaultBase()) {}
    // Under `base`, for a test that needs a particular file system (a tmpfs, say).
    explicit TempDir(const std::filesystem::path& base) {
        std::filesystem::create_directories(base);
        std::string pattern = (base / "quorin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        auto file = path_ / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return file;
    }

private:
    static std::filesystem::path defaultBase() {
        const char* root = std::getenv("QUORIN_TEST_TMP");
        return root && *root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    }

    std::filesystem::path path_;
};

}  // namespace quorin::testing
