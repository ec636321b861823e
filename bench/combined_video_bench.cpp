// The combined video made natively, beside the ffmpeg tool doing the same job (scale, still
// inset, freeze background, rounded clip and border, sound at its gains, concatenation) with the
// same encoder settings, in the same run. The media are made here with the ffmpeg tool: a 5.6 s
// H.264/AAC scenario at 1280 x 720, and 5.1 s and 60 s VP8/Opus answers at 640 x 480 as the
// page recorder makes them. Each composition runs in a process of its own (this program with
// "compose"), so that its time and peak memory are those of the composition alone.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "core/file_io.hpp"
#include "core/video/combined_video_composer.hpp"
#include "core/video/inset_coverage.hpp"
#include "core/video/libav.hpp"
#include "core/video/media_input.hpp"
#include "core/video/png_poster.hpp"
#include "core/video/webm_writer.hpp"
#include "support/ffmpeg_tool.hpp"

namespace {

namespace fs = std::filesystem;
namespace video = parlivo::video;
using parlivo::tooling::ffmpeg;
using parlivo::tooling::ProgramRun;
using parlivo::tooling::run_program;

// Formats into a 256-byte buffer, so any longer result is cut short by snprintf.
std::string text(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Reads the first two fields of /proc/loadavg, the 1- and 5-minute load averages; if the file
// cannot be read, both figures come out empty.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five;
    in >> one >> five;
    return one + " (1 min), " + five + " (5 min)";
}

// Every check in the benchmark goes through here, so any failed step ends the run with an
// exception naming that step instead of printing a misleading row.
void require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error("could not " + what);
}

// What the peer needs to paint what the composer paints: the inset's place, the rounded clip as
// a mask of the inset's size and the border's opacity over its box, from the composer's own
// coverage, and the frame counts of the two phases.
struct PeerJob {
    // Frame counts of each phase at 30 fps, rounded from the media durations: a 5.6 s scenario
    // gives 168 frames, a 5.1 s answer 153.
    int scenario_frames, response_frames;
    // Where the peer takes the scenario frame it holds as the answer's background: 0.05 s before
    // the scenario ends, and never below zero.
    double freeze_seconds;
    // The inset is where the answer is laid; the border box is the coverage box, where the
    // border's opacity is overlaid.
    video::PixelBox inset, border;
    fs::path mask_image, border_image;
};

// Writes one region of a coverage-sized float array, row-major with coverage.box.width values per
// row, as an 8-bit gray PNG. The region must lie inside coverage.box for every index to stay
// within the values.
fs::path write_gray(const fs::path& path, const video::PixelBox& region, const video::InsetCoverage& coverage,
                    const std::vector<float>& values) {
    const video::Frame gray = video::make_picture(region.width, region.height, AV_PIX_FMT_GRAY8);
    for (int y = 0; y < region.height; ++y) {
        for (int x = 0; x < region.width; ++x) {
            // Region coordinates are frame coordinates, so they are shifted into the coverage box:
            // with a region left of 864 and a box left of 860, x = 0 reads column 4.
            const int column = region.left + x - coverage.box.left;
            const int row = region.top + y - coverage.box.top;
            const float value = values[static_cast<std::size_t>(row) * static_cast<std::size_t>(coverage.box.width) +
                                       static_cast<std::size_t>(column)];
            // Coverage values from 0 to 1 map to 0 to 255 by rounding, so 0.5 becomes
            // lround(127.5) = 128.
            gray->data[0][y * gray->linesize[0] + x] = static_cast<std::uint8_t>(std::lround(value * 255));
        }
    }
    // Full range, so 0 and 255 mean fully transparent and fully opaque rather than the
    // limited-range ends.
    gray->color_range = AVCOL_RANGE_JPEG;
    const auto png = video::encode_png(*gray);
    require(png && parlivo::core::write_file_atomically(path, *png).has_value(), "write " + path.string());
    return path;
}

// Uses the composer's own inset_geometry and inset_coverage on the answer's picture size, so that
// the peer clips, places and borders the inset exactly where the native composer does.
PeerJob peer_job(const fs::path& scenario, const fs::path& response, const fs::path& folder) {
    const auto scenario_timeline = video::scan_media_timeline(scenario);
    const auto response_timeline = video::scan_media_timeline(response);
    auto input = video::open_media_input(response);
    require(scenario_timeline && response_timeline && input, "read the bench media");
    // The answer's coded picture size, 640 x 480 for the generated answers, decides the inset's
    // geometry.
    const AVCodecParameters& picture = *input->format->streams[input->picture_stream]->codecpar;
    const auto rect = video::inset_geometry(picture.width, picture.height);
    const auto coverage = video::inset_coverage(rect);
    // The rectangle's fields are truncated to whole pixels for the overlay position and the scale
    // size.
    const video::PixelBox inset{static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
                                static_cast<int>(rect.height)};
    // Durations become frame counts at 30 fps, and the two PNGs are written into the scratch
    // folder beside the media.
    return {static_cast<int>(std::lround(scenario_timeline->duration * 30)),
            static_cast<int>(std::lround(response_timeline->duration * 30)),
            std::max(0.0, scenario_timeline->duration - 0.05),
            inset,
            coverage.box,
            write_gray(folder / "peer-mask.png", inset, coverage, coverage.clip),
            write_gray(folder / "peer-border.png", coverage.box, coverage, coverage.border)};
}

// The peer's graph scales the scenario to 1280 x 720 at 30 fps and plays it for S frames with the
// answer's first frame, looped, as a still inset. It then holds the scenario frame at
// freeze_seconds for R frames as the background of the moving answer. Both insets get the clip
// mask as alpha; the phases are concatenated and the border is overlaid on the result.
ProgramRun compose_by_peer(const fs::path& scenario, const fs::path& response, const PeerJob& job, const fs::path& output) {
    // Short names for the two phase lengths, used many times in the graph below.
    const auto [S, R] = std::pair{job.scenario_frames, job.response_frames};
    // Overlay position as x:y, the inset's top-left corner in the 1280 x 720 frame.
    const std::string at = std::to_string(job.inset.left) + ":" + std::to_string(job.inset.top);
    const std::string sound = "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
    // The border source is one 0.04 s white frame; overlay by default repeats the last frame of
    // its overlaid input, so the border stays on every output frame. Each sound is cut to 1600
    // samples per frame (48000 / 30): 168 frames give 268,800 samples, exactly 5.6 s, with apad
    // filling any shortfall with silence.
    const std::string graph =
        "[0:v]scale=1280:720,setsar=1,fps=30,format=yuv420p,split=2[scenario][tail];"
        "[tail]trim=start=" + text("%.3f", job.freeze_seconds) + ",setpts=PTS-STARTPTS,trim=end_frame=1,"
        "loop=loop=-1:size=1,trim=end_frame=" + std::to_string(R) + ",setpts=N/30/TB[background];"
        "[1:v]fps=30,scale=" + std::to_string(job.inset.width) + ":" + std::to_string(job.inset.height) +
        ",setsar=1,format=yuva420p[response];"
        "[2:v]trim=end_frame=1,scale=" + std::to_string(job.inset.width) + ":" + std::to_string(job.inset.height) +
        ",setsar=1,format=yuva420p,loop=loop=-1:size=1,trim=end_frame=" + std::to_string(S) + ",setpts=N/30/TB[still];"
        "[3:v]format=gray,split=2[mask1][mask2];"
        "[still][mask1]alphamerge[still_clipped];[response][mask2]alphamerge[response_clipped];"
        "[scenario][still_clipped]overlay=" + at + ":eof_action=pass,trim=end_frame=" + std::to_string(S) + "[first];"
        "[background][response_clipped]overlay=" + at + ":eof_action=pass,trim=end_frame=" + std::to_string(R) + "[second];"
        "[first][second]concat=n=2:v=1:a=0[picture];"
        "color=c=white:s=" + std::to_string(job.border.width) + "x" + std::to_string(job.border.height) +
        ":d=0.04,format=yuva420p[white];[4:v]format=gray[border_alpha];[white][border_alpha]alphamerge[border];"
        "[picture][border]overlay=" + std::to_string(job.border.left) + ":" + std::to_string(job.border.top) +
        ",format=yuv420p[v];"
        "[0:a]" + sound + ",volume=0.9,apad,atrim=end_sample=" + std::to_string(S * 1600) + "[scenario_sound];"
        "[1:a]" + sound + ",volume=1.3,apad,atrim=end_sample=" + std::to_string(R * 1600) + "[response_sound];"
        "[scenario_sound][response_sound]concat=n=2:v=0:a=1[a]";
    // The answer file is given twice, as inputs 1 and 2, so that the moving answer and its
    // first-frame still each have a stream of their own. The encoder settings are the native
    // composer's constants, with the key-frame interval pinned at both ends by -g and -keyint_min.
    return run_program(parlivo::tooling::ffmpeg_words(
        {"-i", scenario.string(), "-i", response.string(), "-i", response.string(), "-i", job.mask_image.string(), "-i",
         job.border_image.string(), "-filter_complex", graph, "-map", "[v]", "-map", "[a]", "-c:v", "libvpx", "-b:v",
         std::to_string(video::picture_bits_per_second), "-g", std::to_string(video::key_frame_interval), "-keyint_min",
         std::to_string(video::key_frame_interval), "-deadline", "realtime", "-cpu-used",
         std::to_string(video::picture_encoder_speed), "-threads", std::to_string(video::picture_encoder_threads()), "-c:a", "libopus", "-b:a",
         std::to_string(video::sound_bits_per_second), output.string()}));
}

// Runs this same executable in its "compose" mode, six arguments in all, so that main hands them
// to compose_only in a separate process; the poster goes beside the output with a .png extension.
ProgramRun compose_natively(const fs::path& self, const fs::path& scenario, const fs::path& response, const fs::path& output) {
    return run_program({self.string(), "compose", scenario.string(), response.string(), output.string(),
                        fs::path(output).replace_extension(".png").string()});
}

// Average bitrate of a video's picture, from its packets.
double picture_megabits_per_second(const fs::path& video) {
    // The duration is taken as picture packets / 30, so the figure holds for 30 fps outputs:
    // 3,000,000 bytes over 168 packets is 24 Mbit over 5.6 s, 4.29 Mbit/s.
    auto input = video::open_media_input(video);
    require(input.has_value(), "open " + video.string());
    const video::Packet packet = video::make_packet();
    double bytes = 0;
    std::int64_t frames = 0;
    while (av_read_frame(input->format.get(), packet.get()) >= 0) {
        if (packet->stream_index == input->picture_stream) {
            bytes += packet->size;
            ++frames;
        }
        // Releases each packet's data before the next read fills the same packet again.
        av_packet_unref(packet.get());
    }
    return bytes * 8 / (static_cast<double>(frames) / 30) / 1e6;
}

// SSIM of the scenario phase against the scenario scaled to 1280 x 720, where the inset never
// is: the left 864 columns and, right of them, the rows above 400; weighted by area.
double scenario_phase_ssim(const fs::path& output, const fs::path& scenario, int scenario_frames, const fs::path& folder) {
    // Both streams are cut to the scenario phase and restarted at time zero, so that the two ssim
    // filters compare frames in order from the first.
    const std::string frames = std::to_string(scenario_frames);
    const std::string graph = "[0:v]trim=end_frame=" + frames + ",setpts=PTS-STARTPTS,split=2[o1][o2];"
                              "[1:v]scale=1280:720,trim=end_frame=" + frames + ",setpts=PTS-STARTPTS,split=2[s1][s2];"
                              "[o1]crop=864:720:0:0[ol];[s1]crop=864:720:0:0[sl];[ol][sl]ssim;"
                              "[o2]crop=416:400:864:0[or];[s2]crop=416:400:864:0[sr];[or][sr]ssim";
    // The ssim filters report their summaries in the log; -f null decodes and filters everything
    // without writing a file.
    const auto run = run_program({"ffmpeg", "-nostdin", "-v", "info", "-i", output.string(), "-i", scenario.string(),
                                  "-filter_complex", graph, "-f", "null", "-"},
                                 folder / "ssim.log");
    require(run.succeeded, "measure SSIM");
    // Each ssim filter prints one "All:" summary, so exactly two matches are expected: the left
    // strip first, then the right block.
    const std::regex all(R"(All:([0-9.]+))");
    std::vector<double> values;
    for (auto match = std::sregex_iterator(run.messages.begin(), run.messages.end(), all); match != std::sregex_iterator(); ++match) {
        values.push_back(std::stod((*match)[1]));
    }
    require(values.size() == 2, "read SSIM");
    // Weights by area: 622,080 pixels on the left and 166,400 on the right. Scores of 0.98 and
    // 0.90 give 759,398.4 / 788,480, about 0.963.
    const double left = 864.0 * 720, right = 416.0 * 400;
    return (values[0] * left + values[1] * right) / (left + right);
}

// Largest distance (ms) between a flash and its click over the whole output: the scenario's
// flashes fill the frame, the response's fill the inset.
double largest_offset_ms(const fs::path& output, int scenario_frames, const fs::path& folder) {
    // Two 64 x 64 sampling regions, one read for the scenario phase and one for the answer phase.
    const auto scenario_luma = parlivo::tooling::region_luma(output, 100, 100, 64, 64, folder);
    const auto inset_luma = parlivo::tooling::region_luma(output, 1032, 520, 64, 64, folder);
    // Scenario flashes are sought in frames [0, S) and answer flashes from S to the end, then
    // joined in time order.
    auto flashes = parlivo::tooling::flash_times(scenario_luma, 0, static_cast<std::size_t>(scenario_frames));
    const auto response_flashes = parlivo::tooling::flash_times(inset_luma, static_cast<std::size_t>(scenario_frames), inset_luma.size());
    flashes.insert(flashes.end(), response_flashes.begin(), response_flashes.end());
    // Flashes and clicks are paired by position, so a single missing or extra detection would
    // shift every pair; the count check below refuses that case.
    const auto clicks = parlivo::tooling::click_times(parlivo::tooling::decoded_sound(output, folder), 0.3F);
    require(!flashes.empty() && flashes.size() == clicks.size(),
            "pair flashes and clicks (" + std::to_string(flashes.size()) + " flashes, " + std::to_string(clicks.size()) + " clicks)");
    double largest = 0;
    // Takes the absolute difference, so sound early or late counts alike; seconds are turned into
    // milliseconds on return.
    for (std::size_t i = 0; i < flashes.size(); ++i) largest = std::max(largest, std::abs(clicks[i] - flashes[i]));
    return largest * 1000;
}

// A generated answer video and the label its rows carry.
struct Answer {
    std::string name;
    fs::path response;
};

// Seconds of each successful run; peak memory keeps the largest figure seen over all runs.
struct Timed {
    std::vector<double> seconds;
    long peak_kilobytes = 0;
};

// A failed composition stops the benchmark, so no failed run's time is ever summarized.
void keep_run(Timed& timed, const ProgramRun& run, const std::string& what) {
    require(run.succeeded, what);
    timed.seconds.push_back(run.seconds);
    timed.peak_kilobytes = std::max(timed.peak_kilobytes, run.peak_kilobytes);
}

// Entry point of the child process: the paths are scenario, response, output and poster. Library
// logging is cut to errors only. The exit status and the stderr message are what the parent run
// sees.
int compose_only(char** paths) {
    av_log_set_level(AV_LOG_ERROR);
    const auto result = video::compose_combined_video({paths[0], paths[1], paths[2], paths[3]}, {});
    if (result) return 0;
    std::fprintf(stderr, "%s (%s)\n", result.error().message.c_str(), result.error().cause.c_str());
    return 1;
}

}  // namespace

// Without the "compose" arguments, the program runs the whole benchmark and launches itself for
// each native composition.
int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "compose") return compose_only(argv + 2);

    // The running executable's own path, needed to start the child compositions.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    parlivo::bench::ScratchFolders scratch;
    const fs::path folder = scratch.data();
    fs::create_directories(folder);
    // Taken before any media is made, to compare with the load at the end.
    const std::string load_before = load_average();

    // The media, as the app meets them.
    const fs::path scenario = folder / "scenario.mp4";
    // A 5.6 s 1280 x 720 test pattern at 30 fps with a 440 Hz tone, encoded as H.264 and stereo
    // AAC.
    require(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1280x720:r=30:d=5.6", "-f", "lavfi", "-i",
                    "sine=f=440:sample_rate=48000:d=5.6", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-ac", "2", "-shortest", scenario.string()}),
            "make the scenario");
    std::vector<Answer> answers;
    for (const double seconds : {5.1, 60.0}) {
        // The duration is multiplied by ten to avoid a point in the file name: 5.1 s gives
        // answer-51.webm, 60 s gives answer-600.webm.
        const fs::path response = folder / text("answer-%.0f.webm", seconds * 10);
        require(ffmpeg({"-f", "lavfi", "-i", text("testsrc=s=640x480:r=30:d=%.1f", seconds), "-f", "lavfi", "-i",
                        text("sine=f=660:sample_rate=48000:d=%.1f", seconds), "-c:v", "libvpx", "-b:v", "1.4M", "-g", "60",
                        "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus", "-b:a", "128k", "-ac", "2",
                        response.string()}),
                "make an answer");
        answers.push_back({text("%.1f s answer", seconds), response});
    }

    for (const Answer& answer : answers) {
        const PeerJob job = peer_job(scenario, answer.response, folder);
        // 168 + 153 = 321 frames give 10.7 s for the short answer; 168 + 1800 give 65.6 s for the
        // long one.
        const double media_seconds = (job.scenario_frames + job.response_frames) / 30.0;
        // Each run overwrites the same two outputs; the files measured below are those of the last
        // run.
        const fs::path ours = folder / "ours.webm";
        const fs::path theirs = folder / "ffmpeg.webm";
        Timed native, peer;
        // Alternating, so that both meet the same load; the fastest run is the least disturbed.
        const int runs = media_seconds < 20 ? 3 : 2;
        for (int run = 0; run < runs; ++run) {
            keep_run(native, compose_natively(self, scenario, answer.response, ours), "compose natively");
            keep_run(peer, compose_by_peer(scenario, answer.response, job, theirs), "compose with the ffmpeg tool");
        }
        // Both summaries have at least two runs, because runs is never below two.
        const auto ours_times = parlivo::bench::summarize(native.seconds);
        const auto theirs_times = parlivo::bench::summarize(peer.seconds);
        const std::string name = "combined video, 5.6 s scenario + " + answer.name;
        // Native time over media time: 2.14 s for 10.7 s of media prints 0.20.
        parlivo::bench::print_row(name + ": composition time of the composing process / media duration, fastest run",
                                  text("%.2f (%.2f s for %.1f s; median %.2f s of %d runs)", ours_times.fastest / media_seconds,
                                       ours_times.fastest, media_seconds, ours_times.median, ours_times.runs),
                                  "≤ 0.3");
        // Below 1.0× the native composition was faster than the ffmpeg tool.
        parlivo::bench::print_row(name + ": against the ffmpeg tool doing the same job, same encoder settings, fastest runs",
                                  text("%.2f× its time (ffmpeg %.2f s, %.2f of media duration; median %.2f s of %d runs)",
                                       ours_times.fastest / theirs_times.fastest, theirs_times.fastest,
                                       theirs_times.fastest / media_seconds, theirs_times.median, theirs_times.runs),
                                  "≤ 1.0×");
        parlivo::bench::print_row(name + ": picture bitrate",
                                  text("%.2f Mbit/s (ffmpeg %.2f)", picture_megabits_per_second(ours),
                                       picture_megabits_per_second(theirs)),
                                  "≤ 3 Mbit/s");
        parlivo::bench::print_row(name + ": SSIM of the scenario phase against the scenario at 1280 × 720, outside the inset",
                                  text("%.4f (ffmpeg %.4f)", scenario_phase_ssim(ours, scenario, job.scenario_frames, folder),
                                       scenario_phase_ssim(theirs, scenario, job.scenario_frames, folder)),
                                  "≥ 0.95");
        // Peak resident memory in kilobytes, divided by 1024 to give MB.
        parlivo::bench::print_row(name + ": peak memory of the composing process",
                                  text("%.0f MB (ffmpeg %.0f MB)", static_cast<double>(native.peak_kilobytes) / 1024, static_cast<double>(peer.peak_kilobytes) / 1024),
                                  "—");
    }

    // The sync fixture over a whole output: flashes and clicks every second in the scenario
    // (whole frame) and in a 60 s answer (inset).
    const fs::path flashing_scenario = folder / "flashing-scenario.mp4";
    const fs::path flashing_answer = folder / "flashing-answer.webm";
    // Fills the frame white on frames 0, 30, 60 and so on, once a second at 30 fps.
    const std::string flashes = "drawbox=c=white:t=fill:enable='eq(mod(n,30),0)'";
    // A 1 kHz tone at 0.8 amplitude during the first 10 ms of each second, silence otherwise; the
    // duration is appended per use.
    const std::string clicks = "aevalsrc='if(lt(mod(t,1),0.01),0.8*sin(2*PI*1000*t),0)':s=48000:d=";
    require(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=1280x720:r=30:d=5.6," + flashes, "-f", "lavfi", "-i", clicks + "5.6",
                    "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-ac", "2", flashing_scenario.string()}),
            "make the flashing scenario");
    require(ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=640x480:r=30:d=60," + flashes, "-f", "lavfi", "-i", clicks + "60",
                    "-c:v", "libvpx", "-b:v", "1M", "-c:a", "libopus", "-ac", "2", flashing_answer.string()}),
            "make the flashing answer");
    // The frame counts from this job split the flash search between the two phases.
    const PeerJob job = peer_job(flashing_scenario, flashing_answer, folder);
    const fs::path ours = folder / "ours-sync.webm";
    const fs::path theirs = folder / "ffmpeg-sync.webm";
    // The sync outputs are composed once each and not timed.
    require(compose_natively(self, flashing_scenario, flashing_answer, ours).succeeded, "compose the sync fixture");
    require(compose_by_peer(flashing_scenario, flashing_answer, job, theirs).succeeded, "compose the sync fixture with ffmpeg");
    parlivo::bench::print_row("combined video, sync fixture (flash and click every second, 5.6 s + 60 s): largest A/V offset",
                              text("%.0f ms (ffmpeg %.0f ms)", largest_offset_ms(ours, job.scenario_frames, folder),
                                   largest_offset_ms(theirs, job.scenario_frames, folder)),
                              "≤ 33 ms");
    // A higher load after the runs than before hints that other work disturbed the timings.
    parlivo::bench::print_row("combined video benchmarks: machine load before, after",
                              load_before + "; " + load_average(), "—");
}
