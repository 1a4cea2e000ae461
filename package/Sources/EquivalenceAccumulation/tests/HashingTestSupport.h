#pragma once
// Helpers for the exact hashing tests: subjects made from real files, a reference SHA-256, and a
// disk admission that records what was asked of it.

#include <sys/stat.h>

#include <openssl/evp.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/DiskAdmission.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactFileHash.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashCalculator.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingPlanner.h"
#include "EquivalenceAccumulation/Sources/Hashing/ExactHashingError.h"
#include "platform/fileio/tests/PageCache.h"
#include "platform/fileio/tests/TempDir.h"
#include "platform/fs/EntryStat.h"

namespace quorin::hashing_testing {

// What the walk would have seen of the file now.
inline ExactHashingSubject subjectOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("lstat failed: " + path.string());
    ExactHashingSubject subject;
    subject.url = FileUrl(path);
    subject.exactSize = info.st_size;
    subject.identity.device = info.st_dev;
    subject.identity.inode = info.st_ino;
    subject.identity.size = info.st_size;
    subject.identity.modificationTimeNs = fs::nanosecondsSinceEpoch(fs::timestampOf(info.st_mtim));
    return subject;
}

// The SHA-256 of the bytes through OpenSSL's one-shot routine, as lower-case hex.
inline std::string referenceDigest(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) throw std::runtime_error("EVP_Digest failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return text;
}

inline bool failsWith(const Error& error, ExactHashingError code) {
    return error.is(kFileServicesErrorDomain, static_cast<std::int64_t>(code));
}

template <typename T>
bool failsWith(const Result<T>& result, ExactHashingError code) {
    return !result.ok() && failsWith(result.error(), code);
}

// Admits or refuses every request and keeps the purposes it was asked for.
class RecordingAdmission final : public DiskAdmission {
public:
    explicit RecordingAdmission(bool admits = true) : admits_(admits) {}

    std::unique_ptr<Session> beginManagedAccessing(const FileUrl&, std::string_view purpose) override {
        std::lock_guard lock(mutex_);
        purposes_.emplace_back(purpose);
        if (!admits_) return nullptr;
        return std::make_unique<OpenSession>(open_);
    }

    std::vector<std::string> purposes() const {
        std::lock_guard lock(mutex_);
        return purposes_;
    }
    int openSessions() const { return open_.load(); }

private:
    class OpenSession final : public Session {
    public:
        explicit OpenSession(std::atomic<int>& open) : open_(open) { ++open_; }
        ~OpenSession() override { --open_; }

    private:
        std::atomic<int>& open_;
    };

    const bool admits_;
    mutable std::mutex mutex_;
    std::vector<std::string> purposes_;
    std::atomic<int> open_{0};
};

inline constexpr std::int64_t MiB = kMebibyte;

// A digest as the lower-case hex its stored form shows.
inline std::string hexOf(const std::vector<std::uint8_t>& digest) { return ExactFileHash{digest, 0}.hexDigest(); }

}  // namespace quorin::hashing_testing
