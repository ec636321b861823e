#pragma once

namespace parlivo::shell {

// Tells the user, in a small native dialog, that the app is already open on this computer and
// waits until they close it. For a launch that found the data folder held by another process
// it could not hand over to.
void show_already_open_message();

}  // namespace parlivo::shell
