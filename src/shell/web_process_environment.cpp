#include "shell/web_process_environment.hpp"

#include "core/os.hpp"

namespace parlivo::shell {

void set_web_process_environment() noexcept {
    // Each take starts engine threads in the web process (capture, media pipelines, the
    // recorder's audio). The C allocator gives threads that meet heaps of their own, up to eight
    // per core, and what a take's threads free stays resident in them: the web process grew a
    // few MB a take. Two heaps shared by all threads let each take reuse what the last one freed.
    core::set_environment_default("MALLOC_ARENA_MAX", "2");
    // A take's engine objects (camera and microphone sources, pipelines and their threads, about
    // 9 MB a take) hang off small script objects that live through the take, so a generational
    // collector moves them to its old generation, and whole-heap collections come only every
    // several takes because the page's script heap hardly grows (about 8 MB live). Collecting
    // the whole heap every time frees each take at the next collection, at a few ms each.
    core::set_environment_default("JSC_useGenerationalGC", "false");
}

}  // namespace parlivo::shell
