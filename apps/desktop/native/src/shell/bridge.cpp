// The command bridge: a user script gives the local page's top frame the configured global with this
// process's key; the page posts {key, cmd, args} to the configured script message handler and gets back one
// JSON text {ok, value | error, channels}. A message without the key, or while the view shows anything but
// the local origin, is refused before any command runs. Channel messages and events travel the other way
// as batched scripts; "channels" in the answer says how many messages each channel of the call had sent,
// so the page resolves the call only after they all arrived.
// Large arguments come in pieces {key, part, text} before the call {key, cmd, part}: WebKit and the text
// conversion then hold the window for a piece at a time, never for the whole. The call keeps its place
// among the others; for an unordered command the pieces are joined and parsed on a worker thread.
#include <jsc/jsc.h>

#include <cstring>

#include "shell/capabilities/capability_set.hpp"
#include "shell/runtime.hpp"
#include "shell/worker_pool.hpp"

namespace shell {
namespace {

const char* kBridgeScript = R"JS((function () {
  "use strict";
  var GLOBAL = "@GLOBAL@";
  if (window.top !== window || window[GLOBAL]) return;
  var mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers["@HANDLER@"];
  if (!mh) return;
  var KEY = "@KEY@";
  var PIECE = @PIECE@;
  var UNORDERED = @UNORDERED@;
  var transfers = 0;
  var receivers = { channel: null, event: null };
  // The end of the next piece from `at`, never between the two halves of a surrogate pair: each piece is
  // converted to UTF-8 on its own.
  function pieceEnd(args, at) {
    var end = Math.min(at + PIECE, args.length);
    var last = args.charCodeAt(end - 1);
    return end < args.length && last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
  }
  var shell = {
    invoke: function (cmd, argsJson) {
      var args = String(argsJson);
      cmd = String(cmd);
      if (args.length <= PIECE) return mh.postMessage({ key: KEY, cmd: cmd, args: args });
      var part = ++transfers;
      var at = 0;
      var piece = function () {
        var end = pieceEnd(args, at);
        var sent = mh.postMessage({ key: KEY, part: part, text: args.slice(at, end) });
        at = end;
        return sent;
      };
      if (UNORDERED.indexOf(cmd) < 0) {
        // Keeps its place: every piece and the call go before any later call.
        while (at < args.length) piece();
        return mh.postMessage({ key: KEY, cmd: cmd, part: part });
      }
      // Keeps no order with the others: one piece at a time, so the window serves other work in between.
      var next = function () {
        return at < args.length ? piece().then(next) : mh.postMessage({ key: KEY, cmd: cmd, part: part });
      };
      return next();
    },
    onChannelMessage: function (fn) { receivers.channel = fn; },
    onEvent: function (fn) { receivers.event = fn; },
    __deliver: function (batch) {
      for (var i = 0; i < batch.length; i++) {
        var m = batch[i];
        try {
          if (m[0] === 0) { if (receivers.channel) receivers.channel(m[1], m[2]); }
          else if (receivers.event) receivers.event(m[1], m[2], m[3]);
        } catch (e) { setTimeout(function () { throw e; }); }
      }
    }
  };
  Object.freeze(shell);
  Object.defineProperty(window, GLOBAL, { value: shell, writable: false, configurable: false });
})();)JS";

std::string reply_text(bool ok, const std::string& text, const std::map<uint64_t, uint64_t>& channels) {
  std::string out = ok ? "{\"ok\":true,\"value\":" + text : "{\"ok\":false,\"error\":" + Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!channels.empty()) {
    out += ",\"channels\":{";
    bool first = true;
    for (auto [id, n] : channels) {
      if (!first) out += ',';
      first = false;
      out += "\"" + std::to_string(id) + "\":" + std::to_string(n);
    }
    out += '}';
  }
  out += '}';
  return out;
}

// The answer is built in the message's own JavaScript context: WebKit serialises it with the VM of the
// context it handed us, so a value from any other context (a VM of our own) corrupts its heap. The context
// is held from the message until the answer, which may come much later from a worker's result.
void answer(JSCContext* ctx, WebKitScriptMessageReply* reply, const std::string& text) {
  JSCValue* value = jsc_value_new_string(ctx, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

std::string string_prop(JSCValue* obj, const char* name, bool& ok) {
  JSCValue* v = jsc_value_object_get_property(obj, name);
  std::string out;
  if (v && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  } else {
    ok = false;
  }
  if (v) g_object_unref(v);
  return out;
}

// One piece of arguments is at most this many UTF-16 units (a few milliseconds of conversion); JSON text
// from 256 KiB on is parsed off the main thread for an unordered command.
constexpr size_t kPiece = 64 * 1024;
constexpr size_t kParseOffMainBytes = 256 * 1024;

std::string not_json(const std::string& cmd) { return "invalid args for command `" + cmd + "`: not JSON"; }

std::string joined(std::vector<std::string>& pieces) {
  size_t size = 0;
  for (const auto& p : pieces) size += p.size();
  std::string out;
  out.reserve(size);
  for (auto& p : pieces) {
    out += p;
    std::string().swap(p);
  }
  return out;
}

uint64_t number_prop(JSCValue* obj, const char* name, bool& ok) {
  JSCValue* v = jsc_value_object_get_property(obj, name);
  double n = v && jsc_value_is_number(v) ? jsc_value_to_double(v) : -1;
  if (v) g_object_unref(v);
  if (!(n >= 1 && n <= 9007199254740991.0)) {
    ok = false;
    return 0;
  }
  return static_cast<uint64_t>(n);
}

bool has_prop(JSCValue* obj, const char* name) {
  JSCValue* v = jsc_value_object_get_property(obj, name);
  bool has = v && !jsc_value_is_undefined(v);
  if (v) g_object_unref(v);
  return has;
}

// Hands the call to the plug-in or the command handler that serves its key. Main thread.
void route(Runtime& rt, WindowState& w, Invocation& call, bool local) {
  const std::string& cmd = call.key;
  Responder responder = call.responder;
  try {
    bool found = false;
    if (cmd.rfind("plugin:", 0) == 0) {
      size_t bar = cmd.find('|');
      std::string area = bar == std::string::npos ? "" : cmd.substr(7, bar - 7);
      call.command = bar == std::string::npos ? "" : cmd.substr(bar + 1);
      const auto* caps = rt.app().context().capabilities;
      if (!caps->allows(cmd, w.label, local)) {
        responder.reject(capabilities::not_allowed_message(cmd));
        return;
      }
      if (!invoke_builtin(rt, w, area, call, found)) {
        for (auto& p : rt.plugins())
          if (p->area() == area) {
            found = p->invoke(rt.app(), call);
            break;
          }
      }
    } else if (rt.handler()) {
      found = rt.handler()(call);
    }
    if (!found) responder.reject("Command " + cmd + " not found");
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

struct HandlerData {
  Runtime* rt;
  std::string label;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* hd = static_cast<HandlerData*>(data);
  JSCContext* ctx = jsc_value_get_context(message);
  Runtime& rt = *hd->rt;
  WindowState* w = rt.find(hd->label);
  bool well_formed = jsc_value_is_object(message);
  std::string key, cmd, args_text;
  uint64_t part = 0;
  bool piece = false;
  if (well_formed) {
    key = string_prop(message, "key", well_formed);
    piece = !has_prop(message, "cmd");
    if (piece) {
      part = number_prop(message, "part", well_formed);
      args_text = string_prop(message, "text", well_formed);
    } else {
      cmd = string_prop(message, "cmd", well_formed);
      if (has_prop(message, "part")) part = number_prop(message, "part", well_formed);
      else args_text = string_prop(message, "args", well_formed);
    }
  }
  if (!w || !well_formed) {
    answer(ctx, reply, reply_text(false, "invalid bridge message", {}));
    return TRUE;
  }
  const char* uri = webkit_web_view_get_uri(w->view);
  bool local = uri && rt.is_local(uri);
  // The key is only in the local page's top frame; a message without it (another frame, another page)
  // is refused like a command outside the capability set, and nothing runs.
  if (!local || key.size() != rt.key().size() || std::memcmp(key.data(), rt.key().data(), key.size()) != 0) {
    answer(ctx, reply, reply_text(false, capabilities::not_allowed_message(cmd), {}));
    return TRUE;
  }
  if (piece) {
    w->parts[part].push_back(std::move(args_text));
    answer(ctx, reply, reply_text(true, "null", {}));
    return TRUE;
  }
  std::vector<std::string> pieces;
  if (part) {
    auto it = w->parts.find(part);
    if (it != w->parts.end()) {
      pieces = std::move(it->second);
      w->parts.erase(it);
    }
  }

  Invocation call;
  call.key = cmd;
  call.command = cmd;
  call.window_label = w->label;
  call.url = uri;
  call.app = &rt.app();
  size_t size = args_text.size();
  for (const auto& p : pieces) size += p.size();
  const bool off_main = size >= kParseOffMainBytes && rt.unordered(cmd);
  if (!off_main) {
    if (part) args_text = joined(pieces);
    try {
      call.args = args_text.empty() ? Json::object() : Json::parse(args_text);
    } catch (const std::exception&) {
      answer(ctx, reply, reply_text(false, not_json(cmd), {}));
      return TRUE;
    }
    std::string().swap(args_text);
  }

  uint64_t generation = w->generation;
  std::string label = w->label;
  Runtime* rtp = &rt;
  // Channels used by this call: their counts go with the answer.
  auto used = std::make_shared<std::set<uint64_t>>();
  call.channel_marker = rt.app().context().config.channel_marker;
  call.bind_channel = [rtp, label, generation, used](uint64_t id) {
    used->insert(id);
    return Channel(id, [rtp, label, generation](uint64_t cid, std::string json) {
      App::post([rtp, label, generation, cid, json = std::move(json)]() mutable {
        WindowState* ws = rtp->find(label);
        if (!ws || ws->generation != generation) return;
        uint64_t seq = ++ws->channel_sent[cid];
        (void)seq;
        rtp->deliver(*ws, "[0," + std::to_string(cid) + "," + json + "]");
      });
    });
  };
  webkit_script_message_reply_ref(reply);
  g_object_ref(ctx);
  call.responder = Responder([rtp, label, generation, used, reply, ctx](bool ok, std::string text) {
    WindowState* ws = rtp->find(label);
    std::map<uint64_t, uint64_t> counts;
    if (ws && ws->generation == generation)
      for (uint64_t id : *used) counts[id] = ws->channel_sent[id];
    answer(ctx, reply, reply_text(ok, text, counts));
    webkit_script_message_reply_unref(reply);
    g_object_unref(ctx);
  });

  if (!off_main) {
    route(rt, *w, call, local);
    return TRUE;
  }
  // Joined and parsed on a worker; routed back on the main thread, unless the page was reloaded or closed
  // meanwhile (the responder then answers for the call as it goes away).
  auto text = std::make_shared<std::vector<std::string>>(std::move(pieces));
  if (!args_text.empty()) text->push_back(std::move(args_text));
  async::spawn([rtp, label, generation, local, call = std::move(call), text]() mutable {
    try {
      call.args = Json::parse(joined(*text));
    } catch (const std::exception&) {
      call.responder.reject(not_json(call.key));
      return;
    }
    text.reset();
    App::post([rtp, label, generation, local, call = std::move(call)]() mutable {
      WindowState* ws = rtp->find(label);
      if (ws && ws->generation == generation) route(*rtp, *ws, call, local);
    });
  });
  return TRUE;
}

}  // namespace

void setup_bridge(Runtime& rt, WindowState& w, WebKitUserContentManager* manager) {
  std::string source = kBridgeScript;
  source.replace(source.find("@KEY@"), 5, rt.key());
  source.replace(source.find("@PIECE@"), 7, std::to_string(kPiece));
  source.replace(source.find("@UNORDERED@"), 11, rt.unordered_json());
  const AppConfig& names = rt.app().context().config;
  source.replace(source.find("@GLOBAL@"), 8, names.page_global);
  source.replace(source.find("@HANDLER@"), 9, names.message_handler);
  std::string origin_pattern = std::string(kOrigin) + "/*";
  std::vector<const char*> allow{origin_pattern.c_str()};
  std::string dev_pattern;
  if (const auto& dev = rt.app().context().config.dev_url) {
    dev_pattern = *dev;
    while (!dev_pattern.empty() && dev_pattern.back() == '/') dev_pattern.pop_back();
    dev_pattern += "/*";
    allow.push_back(dev_pattern.c_str());
  }
  allow.push_back(nullptr);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.data(),
                                                    nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, names.message_handler.c_str(),
                                                                         nullptr);
  std::string signal = "script-message-with-reply-received::" + names.message_handler;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message),
                        new HandlerData{&rt, w.label},
                        +[](gpointer d, GClosure*) { delete static_cast<HandlerData*>(d); }, GConnectFlags(0));
}

}  // namespace shell
