#pragma once

namespace parlivo::shell {

// Settings that the web engine's processes take from the environment they start with; a value
// the user's environment already sets is kept. Call it first in main, before any thread starts.
void set_web_process_environment() noexcept;

}  // namespace parlivo::shell
