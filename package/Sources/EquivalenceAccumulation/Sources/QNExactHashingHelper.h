#pragma once
// SHA-256 computations: feed bytes in any number of updates, then take the 32-byte digest once.
// A helper is owned by one thread and never shared; restart() begins its next computation in the
// same context, so a thread that digests file after file makes one context, not one per file.
// Updating it, or building its digest, after the digest was built and before a restart is a
// programming error that stops the program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct evp_md_ctx_st;

namespace quorin {

class QNExactHashingHelper {
public:
    static constexpr std::size_t kDigestLength = 32;

    // Starts from the SHA-256 initial hash value. Throws std::bad_alloc when no digest state can be made.
    QNExactHashingHelper();
    ~QNExactHashingHelper();
    QNExactHashingHelper(const QNExactHashingHelper&) = delete;
    QNExactHashingHelper& operator=(const QNExactHashingHelper&) = delete;

    // True from creation until the digest is built.
    bool isValid() const { return valid_; }

    // Drops whatever was fed and starts again from the SHA-256 initial hash value; valid afterwards.
    void restart();

    // Feeds all `size` bytes into the digest.
    void updateWithBuffer(const void* buffer, std::uint64_t size);

    // Completes the computation and makes the helper invalid.
    std::vector<std::uint8_t> buildDigest();

    std::string description() const;

private:
    void requireValid() const;

    evp_md_ctx_st* context_ = nullptr;
    bool valid_ = true;
};

}  // namespace quorin
