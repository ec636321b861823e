/*
 * Turns libarchive's description of a handle's last fault into a string, with a fixed text when
 * the library gives none.
 */
#include "core/transfer/archive_handles.hpp"

namespace parlivo::transfer {

std::string archive_error_text(archive* handle) {
    const char* text = archive_error_string(handle);
    return text != nullptr ? std::string(text) : std::string("unknown archive error");
}

}  // namespace parlivo::transfer
