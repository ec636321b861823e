#pragma once

#include <nettle/sha2.h>

#include <string>
#include <string_view>

namespace parlivo::transfer {

// A SHA-256 sum built up piece by piece.
class Sha256 {
public:
    Sha256() noexcept { sha256_init(&context_); }

    void update(std::string_view bytes) noexcept {
        sha256_update(&context_, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    }

    // The sum of everything so far as 64 lower-case hexadecimal digits; starts over afterwards.
    [[nodiscard]] std::string hex_digest() noexcept;

private:
    sha256_ctx context_{};
};

}  // namespace parlivo::transfer
