// save_patient_video through the dispatcher: argument JSON with a 64 MiB video in Base64 → file on disk.
#include <filesystem>

#include "bench_support.hpp"
#include "core/command_dispatcher.hpp"

int main() {
    using namespace parlivo;
    constexpr std::size_t video_size = 64 * 1024 * 1024;
    const std::string arguments = R"({"patientId":"0b5e2f52-6c43-4d1e-9a7e-3f1c2d4b5a69","levelId":12,"kind":"composite",)"
                                  R"("mimeType":"video/webm;codecs=vp8,opus","base64Data":")" +
                                  bench::encode_base64(bench::random_bytes(video_size)) + "\"}";
    // On the disk, the flush before the rename waits for the device; in memory (/dev/shm) it
    // costs nothing, which leaves the work of the core itself.
    for (const auto& [where, scratch_parent] : {std::pair{"disk", std::filesystem::temp_directory_path()},
                                                std::pair{"/dev/shm", std::filesystem::path("/dev/shm")}}) {
        if (!std::filesystem::is_directory(scratch_parent)) continue;
        bench::ScratchFolders folders(scratch_parent);
        bench::NoCompositions compositions;
        core::AppStateGuard state_guard;
        const auto client_folder = folders.data() / "patients" / "0b5e2f52-6c43-4d1e-9a7e-3f1c2d4b5a69";
        const auto save = [&] {
            bool ok = false;
            core::dispatch_command({"save_patient_video", arguments, folders, compositions, state_guard}, [&](core::CommandReply reply) { ok = reply.ok; });
            if (!ok) throw std::runtime_error("save failed");
        };
        // Each run writes a new file, as a clinician's save does; the earlier one is removed untimed.
        const bench::RunTimes times = bench::time_runs(7, [&] { std::filesystem::remove_all(client_folder); }, save);
        bench::print_row(std::string("save_patient_video end to end, 64 MiB video → file on ") + where +
                             " (arguments, decode, write, flush, rename), in bytes of video",
                         bench::throughput(static_cast<double>(video_size), times), "≥ 300 MB/s");
    }
}
