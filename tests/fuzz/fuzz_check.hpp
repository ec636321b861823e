#pragma once

#include <cstdio>
#include <cstdlib>

namespace parlivo::fuzz {

// A property every input must keep. A breach aborts, which libFuzzer reports as a crash and keeps
// the input that caused it; release flags that turn off assert() leave this on.
inline void require(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace parlivo::fuzz
