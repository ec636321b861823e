/*
 * Shared helpers for the video tests. TemporaryFolder makes a unique folder and deletes it with
 * everything in it when destroyed. root_mean_square measures the loudness of a stretch of 48 kHz
 * samples. Rgb and near compare colours channel by channel. FramePictures runs the ffmpeg tool
 * once to pull chosen frames of a 1280 x 720 file as raw RGB, then serves single pixels from them.
 */
#pragma once

// Shared helpers of the video tests: a temporary folder and the pictures of chosen frames of a
// video; the ffmpeg tool's helpers come from tests/support.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "../command_harness.hpp"  // case_name, entries, read_file, write_file
#include "support/ffmpeg_tool.hpp"

namespace parlivo::test {

using tooling::ffmpeg;

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "parlivo-video-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a mutable string.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Not copyable, so only one object owns the folder and removes it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline double root_mean_square(const std::vector<float>& samples, double from_seconds, double to_seconds) {
    // Indexes one value per sample at 48000 Hz: 0.5 to 1.0 s covers indices 24000 to 47999. An
    // empty or reversed range returns 0 rather than dividing by zero.
    const auto first = static_cast<std::size_t>(from_seconds * 48000);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(to_seconds * 48000));
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += double(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
        return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
    }
};

inline bool near(const Rgb& a, const Rgb& b, int tolerance = 40) {
    // Each channel on its own must be within the tolerance; there is no combined distance.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The RGB pictures of chosen frames of a 1280 x 720 video or image (by their number in the file).
class FramePictures {
public:
    FramePictures(const fs::path& video, const std::vector<int>& frames, const fs::path& scratch) {
        std::string select = "select='";
        // For frames {0, 45} this builds select='eq(n\,0)+eq(n\,45)'; the comma is escaped so the
        // filter graph does not split there.
        for (std::size_t i = 0; i < frames.size(); ++i) select += (i ? "+eq(n\\," : "eq(n\\,") + std::to_string(frames[i]) + ")";
        select += "'";
        const fs::path raw = scratch / "frames.rgb";
        // passthrough keeps only the selected frames, without duplicates to fill gaps, so the raw
        // file holds exactly one picture per chosen frame.
        EXPECT_TRUE(ffmpeg({"-i", video.string(), "-an", "-vf", select, "-fps_mode", "passthrough", "-f", "rawvideo",
                            "-pix_fmt", "rgb24", raw.string()}));
        bytes_ = read_file(raw);
        EXPECT_EQ(bytes_.size(), frames.size() * frame_bytes);
    }

    // The pixel at (x, y) of the i-th chosen frame.
    [[nodiscard]] Rgb at(std::size_t i, int x, int y) const {
        // at(i) refers to frames[i] only when the list is in ascending order, since frames come
        // out in file order.
        const std::size_t offset = i * frame_bytes + (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 3;
        // Returns -1 for each channel instead of reading past the bytes when a frame is missing.
        if (offset + 3 > bytes_.size()) return {-1, -1, -1};
        // Bytes of a std::string may be signed chars, so they go through unsigned char to give 0
        // to 255.
        const auto byte = [&](std::size_t k) { return static_cast<int>(static_cast<unsigned char>(bytes_[offset + k])); };
        return {byte(0), byte(1), byte(2)};
    }

private:
    // One 1280 x 720 RGB24 picture is 3 bytes per pixel, 2764800 bytes.
    static constexpr std::size_t frame_bytes = 1280 * 720 * 3;
    std::string bytes_;
};

}  // namespace parlivo::test
