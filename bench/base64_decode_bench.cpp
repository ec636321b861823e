// Throughput of the strict Base64 decoder on 100 MB of Base64 text, decoded a piece at a time
// as saving a video does (the pieces are consumed, not kept).
#include "bench_support.hpp"
#include "core/base64.hpp"

int main() {
    using namespace parlivo;
    constexpr std::size_t byte_count = 75'000'000;
    const std::string text = bench::encode_base64(bench::random_bytes(byte_count));  // 100 MB of text
    std::size_t consumed = 0;
    const bench::RunTimes times = bench::time_runs(7, [&] {
        consumed = 0;
        const auto decoded = core::decode_base64_in_pieces(text, [&](std::string_view piece) { consumed += piece.size(); });
        if (!decoded) throw std::runtime_error(decoded.error());
    });
    if (consumed != byte_count) return 1;
    bench::print_row("Base64 decode, 100 MB of text", bench::throughput(static_cast<double>(text.size()), times, true),
                     "≥ 1.5 GB/s");
}
