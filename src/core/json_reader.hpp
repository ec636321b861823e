#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

namespace parlivo::core::json {

enum class ValueType { object, array, string, number, boolean, null };

// A fault found while reading, at a byte offset of the text.
struct ReadError {
    std::size_t offset;
    std::string message;
};

// The fault as one sentence that names its line and column, for error texts.
[[nodiscard]] std::string describe(std::string_view text, const ReadError& error);

// A strict reader for one JSON text: RFC 8259 syntax only, well-formed UTF-8 inside strings,
// no duplicate keys in any object. Readers pull the values they expect and get a ReadError
// (thrown, and caught at the boundary of the unit that reads) for anything else.
class Reader {
public:
    explicit Reader(std::string_view text, std::size_t offset = 0) noexcept : text_(text), pos_(offset) {}

    [[nodiscard]] std::size_t offset() const noexcept { return pos_; }

    // Type of the value that starts at the next non-whitespace byte.
    [[nodiscard]] ValueType peek_value();

    // Fails unless only whitespace remains.
    void expect_end();

    // A string; the view points into the text, or into `scratch` when it held escapes.
    [[nodiscard]] std::string_view read_string(std::string& scratch);
    [[nodiscard]] std::string read_string();
    [[nodiscard]] std::int64_t read_integer();
    [[nodiscard]] bool read_boolean();
    // Consumes a null and returns true when one comes next.
    [[nodiscard]] bool read_null();
    void skip_value();
    // Skips a value checking its syntax only, for values that are decoded again later.
    void skip_value_syntax();

    // Reads an object, calling `on_member(key, key_offset)`, which must read the member's value.
    // The key may point into storage that reading the value overwrites. Repeated keys are the
    // caller's to find.
    template <typename OnMember>
    void read_members(OnMember&& on_member);

    // Reads an object whose interesting keys are `keys`; `on_member(index)` must read the
    // member's value. Other keys are skipped. Fails when a key of the `required` bit set is
    // missing or any key repeats.
    template <typename OnMember>
    void read_object(std::span<const std::string_view> keys, std::uint32_t required, OnMember&& on_member);

    // Reads an array, calling `on_element()` to read each element.
    template <typename OnElement>
    void read_array(OnElement&& on_element);

    [[noreturn]] void fail_at(std::size_t offset, std::string message) const;

private:
    [[noreturn]] void fail_expected(std::string_view what) const;
    void expect_type(ValueType wanted, std::string_view expected);
    void skip_whitespace() noexcept;
    void expect_char(char wanted, std::string_view what);
    std::size_t append_escape(std::size_t at, std::string& out) const;
    [[nodiscard]] bool scan_number(std::size_t& end) const;  // true when it has no fraction or exponent
    void skip_literal(std::string_view literal);
    void skip_object();
    void skip_array();
    void open_container();
    [[nodiscard]] std::size_t find_key(std::span<const std::string_view> keys, std::string_view key, std::size_t guess) const noexcept;
    void note_other_key(std::unordered_set<std::string>& seen, std::string_view key, std::size_t at) const;

    std::string_view text_;
    std::size_t pos_;
    std::string scratch_;
    unsigned depth_ = 0;
    bool skipping_checks_keys_ = true;
};

template <typename OnMember>
void Reader::read_members(OnMember&& on_member) {
    expect_type(ValueType::object, "object");
    open_container();
    skip_whitespace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
    } else {
        for (;;) {
            skip_whitespace();
            const std::size_t key_offset = pos_;
            if (pos_ >= text_.size() || text_[pos_] != '"') fail_expected("a key in double quotes");
            const std::string_view key = read_string(scratch_);
            expect_char(':', "`:` after the key");
            on_member(key, key_offset);
            skip_whitespace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                break;
            }
            fail_expected("`,` or `}` after an object member");
        }
    }
    --depth_;
}

template <typename OnMember>
void Reader::read_object(std::span<const std::string_view> keys, std::uint32_t required, OnMember&& on_member) {
    std::uint32_t seen = 0;
    std::unordered_set<std::string> other_keys;
    std::size_t guess = 0;
    read_members([&](std::string_view key, std::size_t key_offset) {
        const std::size_t index = find_key(keys, key, guess);
        if (index == keys.size()) {
            note_other_key(other_keys, key, key_offset);
            skip_value();
            return;
        }
        if (seen & (1U << index)) fail_at(key_offset, "duplicate key `" + std::string(key) + "`");
        seen |= 1U << index;
        guess = index + 1;
        on_member(index);
    });
    if (const std::uint32_t missing = required & ~seen) {
        std::size_t index = 0;
        while (!(missing & (1U << index))) ++index;
        fail_at(pos_ - 1, "missing key `" + std::string(keys[index]) + "`");
    }
}

template <typename OnElement>
void Reader::read_array(OnElement&& on_element) {
    expect_type(ValueType::array, "array");
    open_container();
    skip_whitespace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
    } else {
        for (;;) {
            on_element();
            skip_whitespace();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                break;
            }
            fail_expected("`,` or `]` after an array element");
        }
    }
    --depth_;
}

}  // namespace parlivo::core::json
