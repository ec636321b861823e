/*
 * Writes JSON strings. find_string_special with NonAscii::pass jumps between the bytes that need
 * escaping, the unchanged runs between them are copied whole, and non-ASCII bytes pass through as
 * they are.
 */
#include "core/json_writer.hpp"

#include "core/json_scan.hpp"

namespace parlivo::core::json {
void append_string(std::string& out, std::string_view value) {
    static constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    std::size_t plain_start = 0;
    for (std::size_t i = find_string_special<NonAscii::pass>(value, 0); i < value.size();
         i = find_string_special<NonAscii::pass>(value, i + 1)) {
        const auto c = static_cast<unsigned char>(value[i]);
        out.append(value.substr(plain_start, i - plain_start));
        plain_start = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex_digits[c >> 4];
            out += hex_digits[c & 0xF];
        }
    }
    out.append(value.substr(plain_start));
    out += '"';
}

std::string quote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    append_string(out, value);
    return out;
}

}  // namespace parlivo::core::json
