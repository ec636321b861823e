#pragma once

#include <webkit2/webkit2.h>

namespace parlivo::shell {

// The main web view: scripts on, camera and microphone granted without a prompt, media
// stream and MediaSource on, compositing off (software rendering makes canvas work ten to
// twenty times slower with it), and, in test builds, mock capture devices so a camera and
// a microphone exist on machines without them. It stays on the app's own documents.
[[nodiscard]] WebKitWebView* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content_manager,
                                             bool controlled_by_automation);

}  // namespace parlivo::shell
