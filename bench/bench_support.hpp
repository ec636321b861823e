#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_folders.hpp"
#include "core/composition_jobs.hpp"

namespace parlivo::bench {

// Wall times of repeated runs, in seconds. The fastest run is the one least disturbed by whatever
// else the machine is doing; the median shows how far the others fell behind it.
struct RunTimes {
    double fastest;
    double median;
    int runs;
};

// The fastest and the median of at least one run's seconds.
inline RunTimes summarize(std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    const double median = seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
    return {seconds.front(), median, static_cast<int>(seconds.size())};
}

// Times `runs` calls of `work`; `prepare` runs untimed before each.
template <typename Prepare, typename Work>
RunTimes time_runs(int runs, Prepare&& prepare, Work&& work) {
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return summarize(std::move(seconds));
}

template <typename Work>
RunTimes time_runs(int runs, Work&& work) {
    return time_runs(runs, [] {}, work);
}

// One row of the table that scripts/bench prints.
inline void print_row(const std::string& benchmark, const std::string& figure, const std::string& goal) {
    std::printf("| %s | %s | %s |\n", benchmark.c_str(), figure.c_str(), goal.c_str());
    std::fflush(stdout);
}

inline std::string throughput(double bytes, double seconds, bool gigabytes = false) {
    char text[64];
    if (gigabytes) {
        std::snprintf(text, sizeof text, "%.2f GB/s", bytes / seconds / 1e9);
    } else {
        std::snprintf(text, sizeof text, "%.0f MB/s", bytes / seconds / 1e6);
    }
    return text;
}

// "1.95 GB/s fastest, 1.90 GB/s median of 7 runs"
inline std::string throughput(double bytes, const RunTimes& times, bool gigabytes = false) {
    return throughput(bytes, times.fastest, gigabytes) + " fastest, " + throughput(bytes, times.median, gigabytes) +
           " median of " + std::to_string(times.runs) + " runs";
}

// The commands the benchmarks time start no composition.
class NoCompositions final : public core::CompositionJobs {
public:
    std::uint64_t start(const core::CompositionFiles&) override { throw std::logic_error("no composition here"); }
    void cancel() override {}
};

// "6.1 ms fastest, 6.4 ms median of 5 runs"
inline std::string milliseconds(const RunTimes& times) {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f ms fastest, %.1f ms median of %d runs", times.fastest * 1e3, times.median * 1e3,
                  times.runs);
    return text;
}

// Application folders inside a temporary folder that is removed at the end.
class ScratchFolders : public core::AppFolders {
public:
    explicit ScratchFolders(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / "parlivo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ScratchFolders(const ScratchFolders&) = delete;
    ScratchFolders& operator=(const ScratchFolders&) = delete;
    ~ScratchFolders() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    [[nodiscard]] std::filesystem::path data() const { return root_ / "data"; }

    [[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir() const override { return data(); }
    [[nodiscard]] std::expected<std::filesystem::path, std::string> resource_dir() const override { return root_ / "resources"; }

private:
    std::filesystem::path root_;
};

// Standard Base64 with padding, to feed the decoder.
inline std::string encode_base64(const std::string& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto byte = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0U; };
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += i + 1 < bytes.size() ? alphabet[group >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

// Bytes that do not compress, as a recorded video.
inline std::string random_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<char>(state >> 56);
    }
    return bytes;
}

}  // namespace parlivo::bench
