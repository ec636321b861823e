#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop_state.hpp"
#include "core/json_reader.hpp"

namespace parlivo::core {

// The top-level members of a command's argument object, decoded on demand by type.
// Texts are handed out as views into the argument text wherever they hold no escapes, so a
// large Base64 payload is never copied. A getter's error describes the fault only; the
// caller adds the key and the command.
class CommandArguments {
public:
    // Checks the whole argument text and notes where each member's value starts.
    // An empty text stands for an object without members.
    [[nodiscard]] static std::expected<CommandArguments, std::string> parse(std::string_view json);

    [[nodiscard]] std::expected<std::string_view, std::string> text(std::string_view key) const;
    [[nodiscard]] std::expected<std::int64_t, std::string> level_number(std::string_view key) const;
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> text_list(std::string_view key) const;
    [[nodiscard]] std::expected<DesktopAppState, std::string> app_state(std::string_view key) const;

private:
    struct Member {
        std::string key;
        std::size_t value_offset;
        std::optional<std::string_view> text;  // string values, read once while indexing
    };

    explicit CommandArguments(std::string_view json) : json_(json) {}

    // A reader at the member's value, or the missing-key fault.
    [[nodiscard]] std::expected<json::Reader, std::string> reader_at(std::string_view key) const;

    template <typename Read>
    [[nodiscard]] auto read_member(std::string_view key, Read&& read) const
        -> std::expected<decltype(read(std::declval<json::Reader&>())), std::string>;

    std::string_view json_;
    std::vector<Member> members_;
    std::deque<std::string> unescaped_texts_;  // owners of texts that held escapes; stable addresses
};

}  // namespace parlivo::core
