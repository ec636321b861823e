/*
 * Reads the desktop state from JSON and writes it back in either layout. Each reader function
 * hands json::Reader a key list and a mask built by bits(), and receives, for each member found,
 * that key's index in the list, which its switch turns into a field; so the case numbers must
 * follow the order of the key arrays. Writing goes through StateWriter, which tracks nesting depth
 * and whether the open container is still empty, so commas, line breaks and indentation fall
 * right. The write functions give members in the order of the same key arrays.
 */
#include "core/state_codec.hpp"

#include <array>
#include <charconv>

#include "core/json_writer.hpp"

namespace parlivo::core {
namespace {

using json::Reader;

constexpr std::array<std::string_view, 4> state_keys{"patients", "progress", "activePatientId", "settings"};
constexpr std::array<std::string_view, 1> settings_keys{"shareAnonymousUsageData"};
constexpr std::array<std::string_view, 6> patient_keys{"id", "name", "age", "notes", "createdAt", "updatedAt"};
constexpr std::array<std::string_view, 9> progress_keys{
    "patientId",  "levelId",           "completed",     "lastPracticedAt",    "recordingPath",
    "recordingMimeType", "compositePath", "compositeMimeType", "compositePosterPath"};

// Sets one bit per key index: bits({0, 1, 2}) gives 0b111 = 7. Each index must stay below 32, or
// the shift is undefined.
constexpr std::uint32_t bits(std::initializer_list<unsigned> indices) {
    std::uint32_t mask = 0;
    for (const unsigned index : indices) mask |= 1U << index;
    return mask;
}

// A JSON null becomes an empty optional, which StateWriter writes back as null, so absent values
// survive a round trip.
std::optional<std::string> read_optional_string(Reader& reader) {
    if (reader.read_null()) return std::nullopt;
    return reader.read_string();
}

DesktopAppSettings read_settings(Reader& reader) {
    DesktopAppSettings settings;
    // The mask is 0 and the settings start from their defaults, so a settings object without the
    // key keeps the default value.
    reader.read_object(settings_keys, 0, [&](std::size_t) { settings.shareAnonymousUsageData = reader.read_boolean(); });
    return settings;
}

DesktopPatient read_patient(Reader& reader) {
    DesktopPatient patient;
    // The mask leaves out bit 2, age, the only patient member read as a possibly null value.
    reader.read_object(patient_keys, bits({0, 1, 3, 4, 5}), [&](std::size_t index) {
        switch (index) {
        case 0: patient.id = reader.read_string(); break;
        case 1: patient.name = reader.read_string(); break;
        case 2: patient.age = read_optional_string(reader); break;
        case 3: patient.notes = reader.read_string(); break;
        case 4: patient.createdAt = reader.read_string(); break;
        // The default case takes the last key, updatedAt; a key added to patient_keys needs its
        // own case before this one.
        default: patient.updatedAt = reader.read_string(); break;
        }
    });
    return patient;
}

DesktopPatientProgress read_progress(Reader& reader) {
    DesktopPatientProgress record;
    // Only the first three keys are in the mask; the six remaining members are all read as
    // possibly null.
    reader.read_object(progress_keys, bits({0, 1, 2}), [&](std::size_t index) {
        switch (index) {
        case 0: record.patientId = reader.read_string(); break;
        case 1: record.levelId = reader.read_integer(); break;
        case 2: record.completed = reader.read_boolean(); break;
        case 3: record.lastPracticedAt = read_optional_string(reader); break;
        case 4: record.recordingPath = read_optional_string(reader); break;
        case 5: record.recordingMimeType = read_optional_string(reader); break;
        case 6: record.compositePath = read_optional_string(reader); break;
        case 7: record.compositeMimeType = read_optional_string(reader); break;
        default: record.compositePosterPath = read_optional_string(reader); break;
        }
    });
    return record;
}

// Writes objects and arrays in either layout; the caller supplies the members in order.
class StateWriter {
public:
    // Only the file layout adds line breaks, indentation and a space after each colon.
    StateWriter(std::string& out, StateLayout layout) : out_(out), pretty_(layout == StateLayout::file) {}

    void open(char bracket) {
        out_ += bracket;
        // Depth rises before the contents are written, so new_line indents them one step further
        // than the bracket.
        ++depth_;
        first_ = true;
    }

    // Depth falls first, so the closing bracket lines up with the line that opened it. An empty
    // container gets no line break and comes out as [] or {} in both layouts. Setting first_ to
    // false makes the next sibling start with a comma.
    void close(char bracket) {
        --depth_;
        if (!first_) new_line();
        out_ += bracket;
        first_ = false;
    }

    // Starts an array element.
    void element() {
        // In the file layout at depth 1, a second element starts with a comma, a line break and
        // two spaces; the first element gets no comma.
        if (!first_) out_ += ',';
        new_line();
        first_ = false;
    }

    // Starts an object member; its value follows.
    void key(std::string_view name) {
        element();
        out_ += '"';
        out_ += name;
        out_ += pretty_ ? "\": " : "\":";
    }

    void member(std::string_view name, const std::string& value) {
        key(name);
        json::append_string(out_, value);
    }

    void member(std::string_view name, const std::optional<std::string>& value) {
        key(name);
        if (value) {
            json::append_string(out_, *value);
        } else {
            out_ += "null";
        }
    }

    void member(std::string_view name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
    }

    void member(std::string_view name, std::int64_t value) {
        key(name);
        // 24 chars hold the longest int64, -9223372036854775808, which has 20, so to_chars cannot
        // run out of room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
    }

private:
    void new_line() {
        if (!pretty_) return;
        out_ += '\n';
        out_.append(2 * depth_, ' ');
    }

    std::string& out_;
    bool pretty_;
    std::size_t depth_ = 0;
    // True while the current container has no entry yet; open sets it and element clears it.
    bool first_ = true;
};

// Members go out in patient_keys order, and a missing age is written as null rather than left out.
void write_patient(StateWriter& w, const DesktopPatient& patient) {
    w.open('{');
    w.member("id", patient.id);
    w.member("name", patient.name);
    w.member("age", patient.age);
    w.member("notes", patient.notes);
    w.member("createdAt", patient.createdAt);
    w.member("updatedAt", patient.updatedAt);
    w.close('}');
}

void write_progress(StateWriter& w, const DesktopPatientProgress& record) {
    w.open('{');
    w.member("patientId", record.patientId);
    w.member("levelId", record.levelId);
    w.member("completed", record.completed);
    w.member("lastPracticedAt", record.lastPracticedAt);
    w.member("recordingPath", record.recordingPath);
    w.member("recordingMimeType", record.recordingMimeType);
    w.member("compositePath", record.compositePath);
    w.member("compositeMimeType", record.compositeMimeType);
    w.member("compositePosterPath", record.compositePosterPath);
    w.close('}');
}

std::size_t estimated_size(const DesktopAppState& state) {
    // Roughly the keys and indentation of each record plus its texts; a guess that
    // saves most of the reallocations on large states.
    std::size_t size = 160;
    for (const auto& patient : state.patients) {
        size += 140 + patient.id.size() + patient.name.size() + patient.notes.size() + patient.createdAt.size() +
                patient.updatedAt.size() + patient.age.value_or("").size();
    }
    for (const auto& record : state.progress) {
        size += 330 + record.patientId.size() + record.lastPracticedAt.value_or("").size() +
                record.recordingPath.value_or("").size() + record.compositePath.value_or("").size() +
                record.compositePosterPath.value_or("").size();
    }
    return size;
}

}  // namespace

// Array elements are appended in file order. That order is kept because the first record for a
// client and level is the one the page reads.
DesktopAppState read_app_state(Reader& reader) {
    DesktopAppState state;
    reader.read_object(state_keys, bits({0, 1}), [&](std::size_t index) {
        switch (index) {
        case 0: reader.read_array([&] { state.patients.push_back(read_patient(reader)); }); break;
        case 1: reader.read_array([&] { state.progress.push_back(read_progress(reader)); }); break;
        case 2: state.activePatientId = read_optional_string(reader); break;
        default: state.settings = read_settings(reader); break;
        }
    });
    return state;
}

// expect_end makes anything but whitespace after the state an error. Only json::ReadError is
// caught, and describe gets the whole text so it can place the fault.
std::expected<DesktopAppState, std::string> parse_app_state(std::string_view text) {
    Reader reader(text);
    try {
        DesktopAppState state = read_app_state(reader);
        reader.expect_end();
        return state;
    } catch (const json::ReadError& error) {
        return std::unexpected(json::describe(text, error));
    }
}

std::string render_app_state(const DesktopAppState& state, StateLayout layout) {
    std::string out;
    out.reserve(estimated_size(state));
    StateWriter w(out, layout);
    w.open('{');
    w.key("patients");
    w.open('[');
    for (const auto& patient : state.patients) {
        w.element();
        write_patient(w, patient);
    }
    w.close(']');
    w.key("progress");
    w.open('[');
    for (const auto& record : state.progress) {
        w.element();
        write_progress(w, record);
    }
    w.close(']');
    // activePatientId is always written, as null when no client is open, and settings are always
    // written too.
    w.member("activePatientId", state.activePatientId);
    w.key("settings");
    w.open('{');
    w.member("shareAnonymousUsageData", state.settings.shareAnonymousUsageData);
    w.close('}');
    w.close('}');
    return out;
}

}  // namespace parlivo::core
