#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/desktop_state.hpp"
#include "core/json_reader.hpp"

namespace parlivo::core {

enum class StateLayout {
    file,     // two-space indentation, one member or element per line, no final line break
    compact,  // no whitespace at all, as command replies are sent
};

// Parses a whole document that holds one state and nothing but whitespace around it.
// The error names the fault with its line and column.
[[nodiscard]] std::expected<DesktopAppState, std::string> parse_app_state(std::string_view text);

// Reads one state value at the reader's position (used for a state inside a larger document).
[[nodiscard]] DesktopAppState read_app_state(json::Reader& reader);

[[nodiscard]] std::string render_app_state(const DesktopAppState& state, StateLayout layout);

}  // namespace parlivo::core
