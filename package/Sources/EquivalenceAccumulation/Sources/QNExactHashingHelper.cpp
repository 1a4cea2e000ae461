#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

// The SHA-1 functions of the library's own API, not its providers' (EVP): the first EVP digest
// loads the system's configuration and sets up the default provider with every algorithm it
// offers, which leaves 2 MiB more of the library resident for the whole process (3.4 MiB instead
// of 1.5), and a scan needs only SHA-1. They run the same assembly code, as fast. They are marked
// deprecated, not removed: the mark only is silenced, here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace quorin {
namespace {

[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

}  // namespace

QNExactHashingHelper::QNExactHashingHelper() : state_(new SHA_CTX) {
    if (SHA1_Init(state_) != 1) {
        delete state_;
        throw std::bad_alloc();  // cannot happen: setting the initial hash value allocates nothing
    }
}

void QNExactHashingHelper::restart() {
    valid_ = false;  // a failed start leaves no half-fed computation to digest
    if (SHA1_Init(state_) != 1) throw std::bad_alloc();
    valid_ = true;
}

QNExactHashingHelper::~QNExactHashingHelper() { delete state_; }

void QNExactHashingHelper::updateWithBuffer(const void* buffer, std::uint64_t size) {
    requireValid();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The library takes a size_t; feeding in slices keeps the whole count even where size_t is narrower.
    constexpr std::uint64_t kSlice = std::numeric_limits<std::size_t>::max();
    while (size > 0) {
        const auto slice = static_cast<std::size_t>(std::min(size, kSlice));
        if (SHA1_Update(state_, bytes, slice) != 1) stop(description() + ": SHA-1 update failed");
        bytes += slice;
        size -= slice;
    }
}

std::vector<std::uint8_t> QNExactHashingHelper::buildDigest() {
    requireValid();
    // Finished on the stack: the vector a key keeps for the rest of a scan holds the digest exactly.
    static_assert(SHA_DIGEST_LENGTH == kDigestLength);
    unsigned char digest[SHA_DIGEST_LENGTH];
    if (SHA1_Final(digest, state_) != 1) stop(description() + ": SHA-1 completion failed");
    valid_ = false;
    return {digest, digest + SHA_DIGEST_LENGTH};
}

std::string QNExactHashingHelper::description() const {
    return std::string("QNExactHashingHelper(") + (valid_ ? "valid" : "invalid") + ")";
}

void QNExactHashingHelper::requireValid() const {
    if (!valid_) stop("Attempt to use invalid " + description());
}

}  // namespace quorin

#pragma GCC diagnostic pop
