/*
 * Indexes a command's JSON argument object once and decodes each member only when asked. parse
 * walks the top-level members, records where each value starts, refuses duplicate keys and keeps
 * string values as views. The typed getters then open a fresh json::Reader at the recorded offset
 * through reader_at and read_member, which turns any json::ReadError into text described against
 * the whole argument text. The object only views that text, so the text must outlive it.
 */
#include "core/command_arguments.hpp"

#include "core/state_codec.hpp"

namespace parlivo::core {
namespace {

// Each key's index here is the case number in the switch below, so both must keep the same order.
constexpr std::array<std::string_view, 4> scenario_keys{"id", "title", "prompt", "difficulty"};

ScenarioSummary read_scenario_summary(json::Reader& reader) {
    ScenarioSummary scenario;
    reader.read_object(scenario_keys, 0b1111, [&](std::size_t index) {
        switch (index) {
        case 0: scenario.id = reader.read_integer(); break;
        case 1: scenario.title = reader.read_string(); break;
        case 2: scenario.prompt = reader.read_string(); break;
        default: scenario.difficulty = reader.read_integer(); break;
        }
    });
    return scenario;
}

}  // namespace

std::expected<CommandArguments, std::string> CommandArguments::parse(std::string_view json) {
    CommandArguments arguments(json);
    // With no members, every getter then reports the missing key.
    if (json.empty()) return arguments;
    json::Reader reader(json);
    try {
        reader.read_members([&](std::string_view key, std::size_t key_offset) {
            // try_emplace keeps the first entry, so a repeated key is caught here and the fault is
            // placed at the key's own offset.
            const auto [member, added] = arguments.members_.try_emplace(std::string(key), Member{reader.offset(), std::nullopt});
            if (!added) reader.fail_at(key_offset, "duplicate key `" + std::string(key) + "`");
            if (reader.peek_value() == json::ValueType::string) {
                // Texts are read here once; a large one is only scanned, never copied.
                std::string& storage = arguments.unescaped_texts_.emplace_back();
                // Each string gets a fresh deque slot to unescape into; when the returned view
                // points elsewhere, the slot went unused and is dropped again. A deque keeps
                // earlier slots at fixed addresses while it grows, so views already stored stay
                // valid.
                member->second.text = reader.read_string(storage);
                if (member->second.text->data() != storage.data()) arguments.unescaped_texts_.pop_back();
            } else {
                // Other values are only checked for syntax here; the getter that asks for one
                // reads it again from its offset.
                reader.skip_value_syntax();
            }
        });
        // Text after the closing brace makes the whole argument text a fault.
        reader.expect_end();
    } catch (const json::ReadError& error) {
        return std::unexpected(json::describe(json, error));
    }
    return arguments;
}

std::expected<json::Reader, std::string> CommandArguments::reader_at(std::string_view key) const {
    const auto member = members_.find(key);
    if (member == members_.end()) return std::unexpected(std::string("missing key"));
    // Each call starts a new reader, so getters may run in any order and more than once.
    return json::Reader(json_, member->second.value_offset);
}

template <typename Read>
auto CommandArguments::read_member(std::string_view key, Read&& read) const
    -> std::expected<decltype(read(std::declval<json::Reader&>())), std::string> {
    auto reader = reader_at(key);
    if (!reader) return std::unexpected(reader.error());
    try {
        return read(*reader);
    } catch (const json::ReadError& error) {
        return std::unexpected(json::describe(json_, error));
    }
}

std::expected<std::string_view, std::string> CommandArguments::text(std::string_view key) const {
    const auto member = members_.find(key);
    // A string found while indexing is returned without reading again.
    if (member != members_.end() && member->second.text) return *member->second.text;
    // Not a string: let the reader describe what it found instead.
    std::string unused;
    // unused only gives read_string a buffer; going through read_member also yields the
    // missing-key fault when the key is absent.
    return read_member(key, [&](json::Reader& reader) { return reader.read_string(unused); });
}

std::expected<std::int64_t, std::string> CommandArguments::level_number(std::string_view key) const {
    return read_member(key, [](json::Reader& reader) { return reader.read_integer(); });
}

std::expected<std::vector<std::string>, std::string> CommandArguments::text_list(std::string_view key) const {
    return read_member(key, [](json::Reader& reader) {
        std::vector<std::string> texts;
        reader.read_array([&] { texts.push_back(reader.read_string()); });
        return texts;
    });
}

std::expected<DesktopAppState, std::string> CommandArguments::app_state(std::string_view key) const {
    return read_member(key, [](json::Reader& reader) { return read_app_state(reader); });
}

std::expected<std::vector<ScenarioSummary>, std::string> CommandArguments::scenario_list(std::string_view key) const {
    return read_member(key, [](json::Reader& reader) {
        std::vector<ScenarioSummary> scenarios;
        reader.read_array([&] { scenarios.push_back(read_scenario_summary(reader)); });
        return scenarios;
    });
}

}  // namespace parlivo::core
