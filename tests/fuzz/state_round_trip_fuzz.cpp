// The state reader and writer: whatever the reader accepts, the writer renders in both layouts
// so that reading it back gives the same state and rendering that gives the same text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/state_codec.hpp"
#include "fuzz_check.hpp"

using parlivo::core::parse_app_state;
using parlivo::core::render_app_state;
using parlivo::core::StateLayout;
using parlivo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto state = parse_app_state(text);
    if (!state) {
        require(!state.error().empty(), "a refusal says why");
        return 0;
    }
    for (const StateLayout layout : {StateLayout::file, StateLayout::compact}) {
        const std::string rendered = render_app_state(*state, layout);
        const auto reread = parse_app_state(rendered);
        require(reread.has_value(), "the writer's text reads back");
        require(*reread == *state, "reading the writer's text gives the same state");
        require(render_app_state(*reread, layout) == rendered, "rendering is stable");
    }
    return 0;
}
