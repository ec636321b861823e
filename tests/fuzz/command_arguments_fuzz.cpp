// The argument decoder of the commands: any text is either refused or indexed, and every member
// the commands ask for then decodes or is refused with a reason; texts come out as UTF-8 and a
// state comes out in a form the state reader accepts again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/command_arguments.hpp"
#include "core/state_codec.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"

using parlivo::core::CommandArguments;
using parlivo::fuzz::require;

namespace {

constexpr std::array<std::string_view, 7> command_keys{"state",    "patientId",  "levelId", "kind",
                                                       "mimeType", "base64Data", "paths"};

template <typename Value>
void require_decoded_or_refused(const std::expected<Value, std::string>& value) {
    require(value.has_value() || !value.error().empty(), "a refusal says why");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    const auto arguments = CommandArguments::parse(json);
    if (!arguments) {
        require(!arguments.error().empty(), "a refusal says why");
        return 0;
    }
    for (const std::string_view key : command_keys) {
        const auto text = arguments->text(key);
        require_decoded_or_refused(text);
        if (text) require(!parlivo::core::find_invalid_utf8(*text), "a text member is UTF-8");

        require_decoded_or_refused(arguments->level_number(key));

        const auto list = arguments->text_list(key);
        require_decoded_or_refused(list);
        if (list) {
            for (const std::string& entry : *list) require(!parlivo::core::find_invalid_utf8(entry), "a list entry is UTF-8");
        }

        const auto state = arguments->app_state(key);
        require_decoded_or_refused(state);
        if (state) {
            const auto reread = parlivo::core::parse_app_state(
                parlivo::core::render_app_state(*state, parlivo::core::StateLayout::compact));
            require(reread && *reread == *state, "a state member survives the writer");
        }
    }
    return 0;
}
