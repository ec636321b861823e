#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace parlivo::transfer {

// A SHA-256 sum built up piece by piece. OpenSSL's libcrypto computes it: it uses the processor's
// SHA instructions where there are any, which makes summing several times faster than copying
// a file needs it to be.
class Sha256 {
public:
    Sha256();

    void update(std::string_view bytes) noexcept;

    // The sum of everything so far as 64 lower-case hexadecimal digits; starts over afterwards.
    [[nodiscard]] std::string hex_digest();

private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
};

}  // namespace parlivo::transfer
