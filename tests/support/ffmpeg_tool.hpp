#pragma once

// The ffmpeg tool, for the video tests and benchmarks: to make media and to look into what the
// composer wrote independently of the composer's own decoding.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace parlivo::tooling {

namespace fs = std::filesystem;

struct ProgramRun {
    bool succeeded = false;
    double seconds = 0;              // wall time
    long peak_kilobytes = 0;         // the program's peak resident memory
    std::string messages;            // its standard error, when asked for
};

// Runs a program (found on PATH, no shell) and waits for it. Its standard error goes to
// `messages_file` when one is given.
inline ProgramRun run_program(std::vector<std::string> words, const fs::path& messages_file = {}) {
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!messages_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, messages_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    ProgramRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_kilobytes = usage.ru_maxrss;
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!messages_file.empty()) {
        std::ifstream in(messages_file);
        std::ostringstream text;
        text << in.rdbuf();
        run.messages = text.str();
    }
    return run;
}

inline std::vector<std::string> ffmpeg_words(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Runs the ffmpeg tool with its messages limited to errors; true when it succeeded.
inline bool ffmpeg(const std::vector<std::string>& arguments) { return run_program(ffmpeg_words(arguments)).succeeded; }

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Sound of a video as ffmpeg decodes it: mono, 48 kHz; empty when it cannot.
inline std::vector<float> decoded_sound(const fs::path& video, const fs::path& scratch) {
    const fs::path raw = scratch / "sound.f32";
    if (!ffmpeg({"-i", video.string(), "-vn", "-ac", "1", "-ar", "48000", "-f", "f32le", raw.string()})) return {};
    const std::string bytes = read_bytes(raw);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Mean luma of a region in every frame of a video as stored, one value a frame; empty when it cannot.
inline std::vector<int> region_luma(const fs::path& video, int x, int y, int width, int height, const fs::path& scratch) {
    const fs::path raw = scratch / "luma.gray";
    const std::string crop = "crop=" + std::to_string(width) + ":" + std::to_string(height) + ":" + std::to_string(x) + ":" +
                             std::to_string(y) + ",scale=1:1:flags=area";
    if (!ffmpeg({"-i", video.string(), "-an", "-vf", crop, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray",
                 raw.string()})) {
        return {};
    }
    std::vector<int> luma;
    for (const char value : read_bytes(raw)) luma.push_back(static_cast<unsigned char>(value));
    return luma;
}

// Times (s) of the frames in [first, end) where a region turns bright, at 30 fps; a bright
// `first` frame counts as a flash.
inline std::vector<double> flash_times(const std::vector<int>& luma, std::size_t first, std::size_t end) {
    std::vector<double> times;
    for (std::size_t n = first; n < std::min(end, luma.size()); ++n) {
        if (luma[n] > 128 && (n == first || luma[n - 1] <= 128)) times.push_back(static_cast<double>(n) / 30);
    }
    return times;
}

// Times (s) where sound rises above `threshold` after at least half a second below it.
inline std::vector<double> click_times(const std::vector<float>& samples, float threshold) {
    std::vector<double> times;
    std::size_t last_loud = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < threshold) continue;
        if (times.empty() || i - last_loud > 24000) times.push_back(static_cast<double>(i) / 48000);
        last_loud = i;
    }
    return times;
}

}  // namespace parlivo::tooling
