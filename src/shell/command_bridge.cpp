#include "shell/command_bridge.hpp"

#include "core/command_dispatcher.hpp"
#include "core/json_writer.hpp"
#include "core/media_upload.hpp"

namespace parlivo::shell {
namespace {

constexpr const char* handler_name = "parlivo";

// The documents the bridge goes into: the app's own, and nothing else.
constexpr const char* app_documents[] = {"parlivo://app/*", nullptr};

// The message handler is visible to every frame, and its signal does not say which one sent a
// message; only this script, injected into the main frame of the app's documents alone, knows
// the run's bridge key, and a message without it is refused.
// Media files are saved by uploadMedia(request, body), which sends the raw bytes to the media
// server rather than Base64 text through the message handler: a minute of video is some 60 MB.
// uploadWorkingMedia(body) puts a take's response into the working folder the same way; both
// answer the written file's path.
// Replies travel as one JSON text, {"ok":true,"value":…} or {"ok":false,"error":"…"}, so a
// rejection reaches the page as the plain error text rather than an Error object.
constexpr const char* bridge_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.parlivo;
  const key = __BRIDGE_KEY__;
  const mediaBase = __MEDIA_BASE__;
  const maxUploadBytes = __MAX_UPLOAD_BYTES__;
  const uploadTooLarge = __UPLOAD_TOO_LARGE__;
  // Taken before any page script runs, so that nothing the page does can redirect uploads.
  const send = window.fetch.bind(window);
  const upload = (query, body) => {
    if (body.size > maxUploadBytes) return Promise.reject(uploadTooLarge);
    return send(mediaBase + "upload?" + query, {
      method: "PUT",
      headers: { "Content-Type": "application/octet-stream" },
      body,
    }).then(
      (response) => response.text().then((text) => {
        if (!response.ok) throw text;
        return JSON.parse(text);
      }),
      (error) => { throw String(error); },
    );
  };
  const shell = Object.freeze({
    invoke(name, args) {
      let argumentsJson = "";
      try {
        if (args !== undefined && args !== null) argumentsJson = JSON.stringify(args);
      } catch (error) {
        return Promise.reject(String(error));
      }
      return handler.postMessage({ key, name: String(name), args: argumentsJson }).then((reply) => {
        const answer = JSON.parse(reply);
        if (answer.ok) return answer.value;
        throw answer.error;
      });
    },
    convertFileSrc(path) {
      return mediaBase + encodeURIComponent(path);
    },
    uploadMedia(request, body) {
      const query = ["patientId", "levelId", "kind", "mimeType"]
        .map((name) => name + "=" + encodeURIComponent(String(request[name])))
        .join("&");
      return upload(query, body);
    },
    uploadWorkingMedia(body) {
      return upload("working=response", body);
    },
  });
  Object.defineProperty(window, "__PARLIVO_SHELL__", { value: shell, enumerable: false });
})();)JS";

std::string replace_placeholder(std::string text, std::string_view placeholder, std::string_view value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
    return text;
}

std::string string_property(JSCValue* object, const char* name) {
    g_autoptr(JSCValue) value = jsc_value_object_get_property(object, name);
    if (value == nullptr || !jsc_value_is_string(value)) return {};
    g_autofree char* text = jsc_value_to_string(value);
    return text;
}

std::string envelope(const core::CommandReply& reply) {
    if (reply.ok) return R"({"ok":true,"value":)" + reply.body + "}";
    return R"({"ok":false,"error":)" + core::json::quote(reply.body) + "}";
}

// Answers a message once, now or later: holds the reply, and the context its value is made in,
// until then.
core::CommandResponder responder_for(JSCValue* message, WebKitScriptMessageReply* reply) {
    struct Pending {
        Pending(WebKitScriptMessageReply* held_reply, JSCContext* held_context)
            : reply(webkit_script_message_reply_ref(held_reply)), context(JSC_CONTEXT(g_object_ref(held_context))) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        ~Pending() { webkit_script_message_reply_unref(reply); }
        WebKitScriptMessageReply* reply;
        GObjectPtr<JSCContext> context;
    };
    auto pending = std::make_shared<Pending>(reply, jsc_value_get_context(message));
    return [pending](core::CommandReply command_reply) {
        g_autoptr(JSCValue) value = jsc_value_new_string(pending->context.get(), envelope(command_reply).c_str());
        webkit_script_message_reply_return_value(pending->reply, value);
    };
}

}  // namespace

CommandBridge::CommandBridge(const core::AppFolders& folders, core::CompositionJobs& compositions,
                             WorkspaceTransfers& transfers, std::string key, const std::string& media_base_url)
    : folders_(folders),
      compositions_(compositions),
      transfers_(transfers),
      key_(std::move(key)),
      content_manager_(webkit_user_content_manager_new()) {
    std::string source = replace_placeholder(bridge_script, "__BRIDGE_KEY__", core::json::quote(key_));
    source = replace_placeholder(std::move(source), "__MEDIA_BASE__", core::json::quote(media_base_url));
    source = replace_placeholder(std::move(source), "__MAX_UPLOAD_BYTES__", std::to_string(core::max_upload_bytes));
    source = replace_placeholder(std::move(source), "__UPLOAD_TOO_LARGE__", core::json::quote(core::upload_too_large_text()));
    g_autoptr(WebKitUserScript) script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_documents, nullptr);
    webkit_user_content_manager_add_script(content_manager_.get(), script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager_.get(), handler_name,
                                                                           nullptr);
    g_signal_connect(content_manager_.get(), "script-message-with-reply-received::parlivo",
                     G_CALLBACK(&CommandBridge::on_script_message_with_reply_received), this);
}

CommandBridge::~CommandBridge() {
    g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
}

gboolean CommandBridge::on_script_message_with_reply_received(WebKitUserContentManager*, JSCValue* message,
                                                              WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<CommandBridge*>(self)->answer(message, reply);
    return TRUE;
}

void CommandBridge::answer(JSCValue* message, WebKitScriptMessageReply* reply) {
    if (!jsc_value_is_object(message) || string_property(message, "key") != key_) {
        webkit_script_message_reply_return_error_message(reply, "only the app's own page may use the bridge");
        return;
    }
    const std::string name = string_property(message, "name");
    const std::string arguments = string_property(message, "args");
    const core::CommandResponder respond = responder_for(message, reply);

    if (const auto refusal = transfers_.gate().refusal(name)) return respond({false, *refusal});
    const bool handled = core::dispatch_command({name, arguments, folders_, compositions_, state_guard_},
                                                [&](core::CommandReply command_reply) {
                                                    if (name == "load_app_state" && command_reply.ok) transfers_.note_state_loaded();
                                                    respond(std::move(command_reply));
                                                });
    if (!handled && !transfers_.start(name, arguments, respond)) respond({false, "command " + name + " not found"});
}

}  // namespace parlivo::shell
