#include "EquivalenceAccumulation/Sources/QNExactHashingHelper.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

namespace quorin {
namespace {

[[noreturn]] void stop(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
}

// The library's SHA-256, looked up once for the process: a digest started with the implicit
// EVP_sha256() looks its implementation up again, under the library's locks, at every start, and a
// scan starts one per file. The lookup loads the default provider; it runs the same assembly code
// (the processor's SHA extensions where there are some) as the deprecated SHA256_* functions.
const EVP_MD* sha256() {
    static const EVP_MD* const implementation = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return implementation;
}

}  // namespace

QNExactHashingHelper::QNExactHashingHelper() : context_(EVP_MD_CTX_new()) {
    if (!context_ || !sha256() || EVP_DigestInit_ex2(context_, sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context_);
        throw std::bad_alloc();
    }
}

void QNExactHashingHelper::restart() {
    valid_ = false;  // a failed start leaves no half-fed computation to digest
    if (EVP_DigestInit_ex2(context_, sha256(), nullptr) != 1) throw std::bad_alloc();
    valid_ = true;
}

QNExactHashingHelper::~QNExactHashingHelper() { EVP_MD_CTX_free(context_); }

void QNExactHashingHelper::updateWithBuffer(const void* buffer, std::uint64_t size) {
    requireValid();
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // The library takes a size_t; feeding in slices keeps the whole count even where size_t is narrower.
    constexpr std::uint64_t kSlice = std::numeric_limits<std::size_t>::max();
    while (size > 0) {
        const auto slice = static_cast<std::size_t>(std::min(size, kSlice));
        if (EVP_DigestUpdate(context_, bytes, slice) != 1) stop(description() + ": SHA-256 update failed");
        bytes += slice;
        size -= slice;
    }
}

std::vector<std::uint8_t> QNExactHashingHelper::buildDigest() {
    requireValid();
    // Finished on the stack: the vector a key keeps for the rest of a scan holds the digest exactly.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest, &length) != 1 || length != kDigestLength) {
        stop(description() + ": SHA-256 completion failed");
    }
    valid_ = false;
    return {digest, digest + kDigestLength};
}

std::string QNExactHashingHelper::description() const {
    return std::string("QNExactHashingHelper(") + (valid_ ? "valid" : "invalid") + ")";
}

void QNExactHashingHelper::requireValid() const {
    if (!valid_) stop("Attempt to use invalid " + description());
}

}  // namespace quorin
