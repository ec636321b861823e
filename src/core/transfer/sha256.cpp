/*
 * Computes SHA-256 sums through an OpenSSL digest context owned by a unique_ptr with a custom
 * deleter. The constructor allocates and starts the context, update() feeds bytes, and
 * hex_digest() finishes the sum and restarts it, so one object can sum several inputs in turn.
 */
#include "core/transfer/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <new>

namespace parlivo::transfer {
namespace {

// Starting a sum fails only when memory runs out.
void start_sum(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}

}  // namespace

void Sha256::FreeContext::operator()(evp_md_ctx_st* context) const noexcept { EVP_MD_CTX_free(context); }

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_) throw std::bad_alloc();
    start_sum(context_.get());
}

void Sha256::update(std::string_view bytes) noexcept { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

std::string Sha256::hex_digest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &size);
    start_sum(context_.get());
    // Each byte becomes two digits, high nibble first: 0xAB gives "ab". SHA-256 yields 32 bytes,
    // so the result has 64 characters.
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * size);
    for (unsigned int i = 0; i < size; ++i) {
        hex += hex_digits[digest[i] >> 4];
        hex += hex_digits[digest[i] & 0xF];
    }
    return hex;
}

}  // namespace parlivo::transfer
