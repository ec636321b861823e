#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "core/video/libav.hpp"

namespace parlivo::video {

// A media file opened for reading, with the streams the composer uses: its best picture stream
// and, when it has one, its best sound stream.
struct MediaInput {
    InputFormat format;
    int picture_stream = -1;
    int sound_stream = -1;  // -1: the file has no sound
};

// Fails with the cause when the file cannot be opened, is no media file, or has no picture.
[[nodiscard]] std::expected<MediaInput, std::string> open_media_input(const std::filesystem::path& path);

// Where a file's media lie on its own clock, read from its packets' timestamps (no decoding),
// so that a file whose header states no duration is measured as exactly as one that does.
struct MediaTimeline {
    double picture_start = 0;  // seconds: the first picture's presentation time
    double duration = 0;       // seconds from the first picture to the end of picture or sound, whichever is later
    bool has_sound = false;
};

// Fails with the cause when the file cannot be read or holds no picture.
[[nodiscard]] std::expected<MediaTimeline, std::string> scan_media_timeline(const std::filesystem::path& path);

}  // namespace parlivo::video
