#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/desktop_state.hpp"
#include "core/json_reader.hpp"
#include "core/patient_media.hpp"
#include "core/progress_report.hpp"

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
    // A list of {id, title, prompt, difficulty} objects: the page's catalog, as far as a report shows it.
    [[nodiscard]] std::expected<std::vector<ScenarioSummary>, std::string> scenario_list(std::string_view key) const;

private:
    struct Member {
        std::size_t value_offset;
        std::optional<std::string_view> text;  // string values, read once while indexing
    };

    // Looks keys up by view, without making a string of each.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
    };

    explicit CommandArguments(std::string_view json) : json_(json) {}

    // A reader at the member's value, or the missing-key fault.
    [[nodiscard]] std::expected<json::Reader, std::string> reader_at(std::string_view key) const;

    template <typename Read>
    [[nodiscard]] auto read_member(std::string_view key, Read&& read) const
        -> std::expected<decltype(read(std::declval<json::Reader&>())), std::string>;

    std::string_view json_;
    std::unordered_map<std::string, Member, KeyHash, std::equal_to<>> members_;
    std::deque<std::string> unescaped_texts_;  // owners of texts that held escapes; stable addresses
};

// Decodes a command's arguments into its variables. Commands chain the calls with && in the
// order they list their arguments, so decoding stops at the first fault and the body never
// runs for a bad request; fault() then holds the text that names the key and the command.
class ArgumentDecoder {
public:
    ArgumentDecoder(std::string_view command, const CommandArguments& arguments)
        : command_(command), arguments_(arguments) {}

    bool text(std::string_view key, std::string_view& into) { return take(key, arguments_.text(key), into); }
    bool level_number(std::string_view key, std::int64_t& into) { return take(key, arguments_.level_number(key), into); }
    bool text_list(std::string_view key, std::vector<std::string>& into) { return take(key, arguments_.text_list(key), into); }
    bool app_state(std::string_view key, DesktopAppState& into) { return take(key, arguments_.app_state(key), into); }
    bool scenario_list(std::string_view key, std::vector<ScenarioSummary>& into) {
        return take(key, arguments_.scenario_list(key), into);
    }
    // The four arguments that name a client's media file, in the order the commands list them.
    bool patient_media_file(PatientMediaFile& into) {
        return text("patientId", into.patientId) && level_number("levelId", into.levelId) && text("kind", into.kind) &&
               text("mimeType", into.mimeType);
    }

    // Notes the fault of a value that decoded but is not one the command takes; answers false.
    bool refuse(std::string_view key, std::string_view fault) {
        fault_ = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " + std::string(fault);
        return false;
    }

    [[nodiscard]] const std::string& fault() const noexcept { return fault_; }

private:
    template <typename Value>
    bool take(std::string_view key, std::expected<Value, std::string> decoded, Value& into) {
        if (!decoded) return refuse(key, decoded.error());
        into = std::move(*decoded);
        return true;
    }

    std::string_view command_;
    const CommandArguments& arguments_;
    std::string fault_;
};

}  // namespace parlivo::core
