/*
 * Implements the strict pull reader declared in json_reader.hpp. Each read_ method first calls
 * peek_value, which skips whitespace and classifies the next value from its first byte without
 * consuming it; the method then consumes exactly that value and advances pos_. Any fault is thrown
 * as a ReadError through fail_at. Strings are scanned with find_string_special and copied into a
 * scratch buffer only once an escape appears. skip_value dispatches on the peeked type and
 * recurses through the object and array readers, with open_container bounding the depth, and
 * describe turns an error's byte offset into a line and column.
 */
#include "core/json_reader.hpp"

#include <algorithm>
#include <charconv>

#include "core/json_scan.hpp"
#include "core/utf8.hpp"

namespace parlivo::core::json {
namespace {

// Deep enough for any document of ours, shallow enough that hostile nesting cannot exhaust the stack.
constexpr unsigned max_depth = 128;

bool is_whitespace(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view type_name(ValueType type) noexcept {
    switch (type) {
    case ValueType::object: return "object";
    case ValueType::array: return "array";
    case ValueType::string: return "string";
    case ValueType::number: return "number";
    case ValueType::boolean: return "boolean";
    case ValueType::null: return "null";
    }
    return "value";
}

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Encodes by range in one to four bytes, e.g. U+00E9 gives 0xC3 0xA9. Values reach it from
// append_escape, where surrogates are rejected or combined, so they stay at most 0x10FFFF.
void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Long numbers are cut short so that a message stays a sentence.
std::string quote_number(std::string_view number) {
    // At most 32 bytes are shown, and "..." inside the backticks marks a cut.
    constexpr std::size_t shown = 32;
    std::string quoted = "`";
    quoted += number.substr(0, shown);
    quoted += number.size() > shown ? "...`" : "`";
    return quoted;
}

}  // namespace

std::string describe(std::string_view text, const ReadError& error) {
    const std::string_view before = text.substr(0, std::min(error.offset, text.size()));
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    // Columns count characters, not bytes, so that they match what an editor shows.
    const std::string_view line_text = before.substr(line_start);
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" adds
    // one column.
    const auto column = 1 + static_cast<std::size_t>(std::count_if(
        line_text.begin(), line_text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    return error.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void Reader::fail_at(std::size_t offset, std::string message) const { throw ReadError{offset, std::move(message)}; }

// Tells apart input that ended early, so the message does not claim a wrong character was found.
void Reader::fail_expected(std::string_view what) const {
    if (pos_ >= text_.size()) fail_at(pos_, "unexpected end of input, expected " + std::string(what));
    fail_at(pos_, "expected " + std::string(what));
}

void Reader::skip_whitespace() noexcept {
    while (pos_ < text_.size() && is_whitespace(text_[pos_])) ++pos_;
}

void Reader::expect_char(char wanted, std::string_view what) {
    skip_whitespace();
    if (pos_ >= text_.size() || text_[pos_] != wanted) fail_expected(what);
    ++pos_;
}

// Leaves pos_ on the value's first byte. Literals are classified by that byte alone; skip_literal
// checks the rest of the word later.
ValueType Reader::peek_value() {
    skip_whitespace();
    if (pos_ >= text_.size()) fail_at(pos_, "unexpected end of input, expected a value");
    const char c = text_[pos_];
    switch (c) {
    case '{': return ValueType::object;
    case '[': return ValueType::array;
    case '"': return ValueType::string;
    case 't': case 'f': return ValueType::boolean;
    case 'n': return ValueType::null;
    default: break;
    }
    if (c == '-' || is_digit(c)) return ValueType::number;
    // A byte-order mark gets its own message. Printable ASCII is quoted in the message, while
    // other bytes are not echoed.
    if (text_.substr(pos_).starts_with("\xEF\xBB\xBF")) fail_at(pos_, "byte-order mark is not allowed");
    if (c > ' ' && c < 0x7F) fail_at(pos_, std::string("expected a value, found `") + c + "`");
    fail_at(pos_, "expected a value");
}

void Reader::expect_end() {
    skip_whitespace();
    if (pos_ < text_.size()) fail_at(pos_, "trailing characters after the value");
}

void Reader::expect_type(ValueType wanted, std::string_view expected) {
    const ValueType found = peek_value();
    if (found != wanted) {
        fail_at(pos_, "invalid type: found " + std::string(type_name(found)) + ", expected " + std::string(expected));
    }
}

// Must be called with pos_ on the opening bracket. The depth it adds is taken back when
// read_members or read_array closes the container.
void Reader::open_container() {
    if (depth_ >= max_depth) fail_at(pos_, "nesting too deep");
    ++depth_;
    ++pos_;
}

std::size_t Reader::append_escape(std::size_t at, std::string& out) const {
    // `at` is the backslash.
    if (at + 1 >= text_.size()) fail_at(text_.size(), "unexpected end of input in a string");
    const char kind = text_[at + 1];
    switch (kind) {
    case '"': out += '"'; return at + 2;
    case '\\': out += '\\'; return at + 2;
    case '/': out += '/'; return at + 2;
    case 'b': out += '\b'; return at + 2;
    case 'f': out += '\f'; return at + 2;
    case 'n': out += '\n'; return at + 2;
    case 'r': out += '\r'; return at + 2;
    case 't': out += '\t'; return at + 2;
    case 'u': break;
    default: fail_at(at, "invalid escape in a string");
    }
    // Error offsets point at the first bad hex digit, or at the end of the text when fewer than
    // four bytes remain.
    const auto read_hex4 = [&](std::size_t start) {
        if (start + 4 > text_.size()) fail_at(text_.size(), "unexpected end of input in a string");
        std::uint32_t value = 0;
        for (std::size_t i = start; i < start + 4; ++i) {
            const int digit = hex_value(text_[i]);
            if (digit < 0) fail_at(i, "invalid \\u escape in a string");
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return value;
    };
    std::uint32_t cp = read_hex4(at + 2);
    std::size_t next = at + 6;
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at(at, "lone surrogate in a \\u escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate must be followed by the escape of a low one.
        if (!text_.substr(next).starts_with("\\u")) fail_at(at, "lone surrogate in a \\u escape");
        const std::uint32_t low = read_hex4(next + 2);
        if (low < 0xDC00 || low > 0xDFFF) fail_at(next, "lone surrogate in a \\u escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        next += 6;
    }
    append_code_point(out, cp);
    return next;
}

// `segment` marks the start of the run not yet copied. Without escapes the result is a view into
// the text with no copy; after the first escape, every run and decoded escape is appended to
// scratch.
std::string_view Reader::read_string(std::string& scratch) {
    expect_type(ValueType::string, "string");
    std::size_t segment = ++pos_;
    bool escaped = false;
    for (;;) {
        // Stops at a quote, a backslash, a control byte or any byte above 0x7F, so plain ASCII is
        // skipped eight bytes at a time.
        pos_ = find_string_special<NonAscii::stop>(text_, pos_);
        if (pos_ >= text_.size()) fail_at(pos_, "unexpected end of input in a string");
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"') {
            const std::string_view tail = text_.substr(segment, pos_ - segment);
            ++pos_;
            if (!escaped) return tail;
            scratch.append(tail);
            return scratch;
        }
        // A length of zero means the bytes here are not a well-formed UTF-8 sequence.
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(text_.substr(pos_));
            if (length == 0) fail_at(pos_, "invalid UTF-8 in a string");
            pos_ += length;
        } else if (c == '\\') {
            // Scratch is cleared only at the first escape, so that text left from an earlier read
            // never leaks in, while runs already appended for this string are kept.
            if (!escaped) scratch.clear();
            escaped = true;
            scratch.append(text_.substr(segment, pos_ - segment));
            pos_ = append_escape(pos_, scratch);
            segment = pos_;
        } else {
            // Only a control byte below 0x20 is left to reach this point.
            fail_at(pos_, "control character in a string must be escaped");
        }
    }
}

// Comparing data pointers tells whether the view lies in scratch, which can then be returned
// without copying its bytes again.
std::string Reader::read_string() {
    std::string scratch;
    const std::string_view value = read_string(scratch);
    if (value.data() == scratch.data()) return scratch;
    return std::string(value);
}

// Leaves pos_ alone and reports the end through `end`. A leading zero stops the integer part, so
// "012" ends after the "0" and the "1" then fails as an unexpected character at the caller.
bool Reader::scan_number(std::size_t& end) const {
    std::size_t i = pos_;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text_.size() && is_digit(text_[i])) ++i;
        return i - start;
    };
    if (i < text_.size() && text_[i] == '-') ++i;
    if (i < text_.size() && text_[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        fail_at(pos_, "invalid number");
    }
    bool integer = true;
    if (i < text_.size() && text_[i] == '.') {
        ++i;
        integer = false;
        if (digits() == 0) fail_at(pos_, "invalid number");
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
        ++i;
        integer = false;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
        if (digits() == 0) fail_at(pos_, "invalid number");
    }
    end = i;
    return integer;
}

// pos_ moves only on success, so every error points at the number's start. from_chars reports an
// error for values beyond the range, such as 9223372036854775808.
std::int64_t Reader::read_integer() {
    expect_type(ValueType::number, "integer");
    std::size_t end = 0;
    const bool integer = scan_number(end);
    const std::string_view number = text_.substr(pos_, end - pos_);
    if (!integer) fail_at(pos_, "invalid type: found number " + quote_number(number) + " with a fraction or exponent, expected integer");
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || stop != number.data() + number.size()) {
        fail_at(pos_, "number " + quote_number(number) + " is outside the signed 64-bit range");
    }
    pos_ = end;
    return value;
}

bool Reader::read_boolean() {
    expect_type(ValueType::boolean, "boolean");
    // A word that starts right but is cut short, such as "tru", fails in skip_literal.
    const bool value = text_[pos_] == 't';
    skip_literal(value ? "true" : "false");
    return value;
}

// Returns false without consuming anything, so the caller can read the value as another type.
bool Reader::read_null() {
    if (peek_value() != ValueType::null) return false;
    skip_literal("null");
    return true;
}

void Reader::skip_literal(std::string_view literal) {
    if (!text_.substr(pos_).starts_with(literal)) fail_at(pos_, "expected a value");
    pos_ += literal.size();
}

// Numbers are only scanned and never converted, so any size is accepted. Skipped strings go into
// scratch_.
void Reader::skip_value() {
    switch (peek_value()) {
    case ValueType::object: skip_object(); return;
    case ValueType::array: skip_array(); return;
    case ValueType::string: static_cast<void>(read_string(scratch_)); return;
    case ValueType::number: {
        std::size_t end = 0;
        static_cast<void>(scan_number(end));
        pos_ = end;
        return;
    }
    case ValueType::boolean: static_cast<void>(read_boolean()); return;
    case ValueType::null: skip_literal("null"); return;
    }
}

// The flag decides whether skip_object checks skipped objects for repeated keys.
void Reader::skip_value_syntax() {
    // A reader that failed is never used again, so the flag needs no restoring on a throw.
    skipping_checks_keys_ = false;
    skip_value();
    skipping_checks_keys_ = true;
}

// With no interesting keys, read_object treats every key as another key, so any repeat fails; the
// other branch ignores keys entirely.
void Reader::skip_object() {
    if (skipping_checks_keys_) {
        read_object({}, 0, [](std::size_t) {});
    } else {
        read_members([this](std::string_view, std::size_t) { skip_value(); });
    }
}

void Reader::skip_array() { read_array([this] { skip_value(); }); }

// Returns keys.size() when the key is absent. With keys {"id", "name"}, after "id" the guess is 1,
// so "name" matches on the first comparison.
std::size_t Reader::find_key(std::span<const std::string_view> keys, std::string_view key, std::size_t guess) const noexcept {
    // Members usually come in the order we write them, so the next key is tried first.
    if (guess < keys.size() && keys[guess] == key) return guess;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return i;
    }
    return keys.size();
}

// The set stores its own copies, because the key view may point into scratch_, which reading the
// value overwrites.
void Reader::note_other_key(std::unordered_set<std::string>& seen, std::string_view key, std::size_t at) const {
    if (!seen.emplace(key).second) fail_at(at, "duplicate key `" + std::string(key) + "`");
}

}  // namespace parlivo::core::json
