// State codec on a large practice: 500 clients and 50,000 progress records (about 30 MB written).
#include <nlohmann/json.hpp>

#include "bench_support.hpp"
#include "core/command_arguments.hpp"
#include "core/command_dispatcher.hpp"
#include "core/state_codec.hpp"

namespace {

using namespace parlivo;

// A UUID-shaped text: the first field is 0x0b5e2f52 plus the index, so all 500 ids differ, and the
// last field is an unsigned product that wraps. The result is 36 characters, so it fits the
// 40-byte buffer.
std::string client_id(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-6c43-4d1e-9a7e-%012x", 0x0b5e2f52U + static_cast<unsigned>(index),
                  0x3f1c2d4bU * static_cast<unsigned>(index + 1));
    return text;
}

// Each client has a non-ASCII name and notes with quotes and a newline, so escaping and UTF-8 are
// part of every parse and render.
core::DesktopAppState large_state() {
    const std::string root = "/home/clinician/.local/share/app.parlivo.desktop/patients/";
    core::DesktopAppState state;
    for (int i = 0; i < 500; ++i) {
        state.patients.push_back({client_id(i), "Client Zoë " + std::to_string(i), std::nullopt,
                                  "Practises greetings; prefers the \"restaurant\" scenes.\nNext: classroom.",
                                  "2026-03-01T09:15:00.000Z", "2026-03-02T10:00:00.000Z"});
    }
    // Client i % 500 at level i / 500 + 1 gives each client levels 1 to 100, one record each: i =
    // 1234 is client 234 at level 3.
    for (int i = 0; i < 50'000; ++i) {
        const std::string id = client_id(i % 500);
        const std::string level = std::to_string(i / 500 + 1);
        const std::string folder = root + id + "/level-" + level;
        // Raw recordings are not kept by the interface, so their members stay null.
        state.progress.push_back({id, i / 500 + 1, true, "2026-03-02T10:00:00.000Z", std::nullopt, std::nullopt,
                                  folder + "-composite-1772445600.webm",
                                  "video/webm;codecs=vp8,opus", folder + "-composite-poster-1772445600.png"});
    }
    state.activePatientId = client_id(7);
    return state;
}

}  // namespace

int main() {
    const core::DesktopAppState state = large_state();
    // Rendered once; its size is the byte count behind every throughput row below.
    const std::string file_text = core::render_app_state(state, core::StateLayout::file);
    const auto size = static_cast<double>(file_text.size());
    // Whole megabytes, truncated.
    const std::string label = " (" + std::to_string(file_text.size() / 1'000'000) + " MB, 500 clients, 50,000 records)";

    const bench::RunTimes parse = bench::time_runs(7, [&] {
        if (!core::parse_app_state(file_text)) throw std::runtime_error("parse failed");
    });
    bench::print_row("state codec load: parse" + label, bench::throughput(size, parse), "≥ 300 MB/s");

    const bench::RunTimes render = bench::time_runs(7, [&] {
        // A render of a different length counts as a failure.
        if (core::render_app_state(state, core::StateLayout::file).size() != file_text.size()) throw std::runtime_error("render");
    });
    bench::print_row("state codec save: render file form" + label, bench::throughput(size, render), "≥ 300 MB/s");

    // The commands around the codec: file read and UTF-8 check, or argument decoding and the
    // atomic write with its flush to disk.
    bench::ScratchFolders folders;
    bench::NoCompositions compositions;
    core::AppStateGuard state_guard;
    // The compact layout wrapped as the command's "state" argument.
    const std::string save_arguments = "{\"state\":" + core::render_app_state(state, core::StateLayout::compact) + "}";
    // Runs one command through the dispatcher; the reply callback records whether it succeeded.
    const auto run = [&](std::string_view name, std::string_view arguments) {
        bool ok = false;
        core::dispatch_command({name, arguments, folders, compositions, state_guard}, [&](core::CommandReply reply) { ok = reply.ok; });
        if (!ok) throw std::runtime_error(std::string(name) + " failed");
    };
    const bench::RunTimes save_command = bench::time_runs(7, [&] { run("save_app_state", save_arguments); });
    bench::print_row("save_app_state end to end (decode argument, render, write, flush, rename), in bytes of file",
                     bench::throughput(size, save_command), "—");
    // Runs after the save timings, so the state file they wrote is there to load.
    const bench::RunTimes load_command = bench::time_runs(7, [&] { run("load_app_state", {}); });
    bench::print_row("load_app_state end to end (read, UTF-8 check, parse, compact reply), in bytes of file",
                     bench::throughput(size, load_command), "—");

    // For comparison: the general-purpose JSON library, without any of the strict checks.
    const bench::RunTimes library_parse = bench::time_runs(3, [&] {
        if (nlohmann::json::parse(file_text).is_null()) throw std::runtime_error("parse");
    });
    bench::print_row("reference: nlohmann::json parse of the same file", bench::throughput(size, library_parse), "—");
    // Parsed once, untimed; ordered_json keeps the keys in file order for the dump.
    const auto document = nlohmann::ordered_json::parse(file_text);
    const bench::RunTimes library_dump = bench::time_runs(3, [&] {
        if (document.dump(2).empty()) throw std::runtime_error("dump");
    });
    bench::print_row("reference: nlohmann::json dump(2) of the same state", bench::throughput(size, library_dump), "—");

    // Many keys in one object: every key is checked against those before it for duplicates,
    // in a command's argument object as in the state file.
    std::string many_keys = R"({"patients":[],"progress":[],"patientId":"p1")";
    // Adds 40,000 keys to the three the state parser knows, so every key is compared with many
    // before it.
    for (int i = 0; i < 40'000; ++i) many_keys += ",\"key" + std::to_string(i) + "\":0";
    many_keys += "}";
    const bench::RunTimes arguments_decode = bench::time_runs(5, [&] {
        if (!core::CommandArguments::parse(many_keys)) throw std::runtime_error("arguments");
    });
    bench::print_row("command arguments: an object with 40,000 keys", bench::milliseconds(arguments_decode), "≤ 10x the state parser");
    const bench::RunTimes state_decode = bench::time_runs(5, [&] {
        // The same text goes to the state parser, as the baseline for the ten-times goal above.
        if (!core::parse_app_state(many_keys)) throw std::runtime_error("state");
    });
    bench::print_row("reference: state parser, the same object", bench::milliseconds(state_decode), "—");
}
