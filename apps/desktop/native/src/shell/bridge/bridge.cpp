// The command bridge's WebKit side: a user script (bridge_page.js) gives the local page's top frame the
// configured global with this process's key; the page posts its calls to the configured script message
// handler and gets back one JSON text {ok, value | error, channels}. A message without the key, or while the
// view shows anything but the local origin, is refused before any command runs. What to do with a message
// is call_intake's decision; here it is read from WebKit's values (its argument text only once admitted)
// and answered. Channel messages and events travel the other way as batched scripts; "channels" in the
// answer says how many messages each channel of the call had sent, so the page resolves the call only
// after they all arrived.
#include <dlfcn.h>
#include <jsc/jsc.h>
#include <malloc.h>

#include <cstring>

#include "shell/bridge/bridge_script.hpp"
#include "shell/bridge/call_intake.hpp"
#include "shell/capabilities/capability_set.hpp"
#include "shell/process/runtime.hpp"
#include "shell/worker_pool.hpp"

namespace shell {
namespace {

// How often the transfers that stopped arriving are looked for, while any is open.
constexpr guint kSweepSeconds = 5;
// Longer than any command's key.
constexpr size_t kNameUnits = 256;

// A value's text becomes the reply in place: a copy of megabytes would be fresh memory to fault in.
std::string reply_text(bool ok, std::string text, const std::map<uint64_t, uint64_t>& channels) {
  std::string out = ok ? std::move(text.insert(0, "{\"ok\":true,\"value\":"))
                       : "{\"ok\":false,\"error\":" + Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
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

// Every answer goes back as the reply's error message, marked so the page script tells it from WebKit's own
// errors. A value would have to be built in the JavaScript context WebKit lent with the message, and WebKit
// drops that context after 10 s without messages: an answer that comes later (a stalled transfer, a dialog
// left open) would then be the last holder of the context, and freeing it tears down a JavaScript machine
// under WebKit's feet. A message is plain text and needs no context at all.
void answer(WebKitScriptMessageReply* reply, const std::string& text) {
  std::string marked = bridge::kAnswerMark + text;
  if (!g_utf8_validate(marked.data(), static_cast<gssize>(marked.size()), nullptr)) {
    // WebKit turns text that is not UTF-8 into no message at all, which the page would read as no answer.
    gchar* valid = g_utf8_make_valid(marked.data(), static_cast<gssize>(marked.size()));
    marked = valid;
    g_free(valid);
  }
  webkit_script_message_reply_return_error_message(reply, marked.c_str());
}

void refuse(WebKitScriptMessageReply* reply, const std::string& text) { answer(reply, reply_text(false, text, {})); }

// A property of the message, which the page's script may have made anything at all.
class Prop {
 public:
  Prop(JSCValue* obj, const char* name) : v_(jsc_value_object_get_property(obj, name)) {}
  ~Prop() {
    if (v_) g_object_unref(v_);
  }
  Prop(const Prop&) = delete;
  Prop& operator=(const Prop&) = delete;

  bool present() const { return v_ && !jsc_value_is_undefined(v_); }
  bool is_string() const { return v_ && jsc_value_is_string(v_); }
  // A whole number from 1 to 2^53 - 1, else 0.
  uint64_t count() const {
    double n = v_ && jsc_value_is_number(v_) ? jsc_value_to_double(v_) : -1;
    return n >= 1 && n <= 9007199254740991.0 ? static_cast<uint64_t>(n) : 0;
  }
  // A string's length in UTF-16 units, read without converting it.
  size_t units() const {
    Prop length(v_, "length");
    return length.count();
  }
  // The whole text: a NUL inside it is kept, never taken for the text's end.
  std::string text() const {
    GBytes* bytes = jsc_value_to_string_as_bytes(v_);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    return out;
  }
  bool truthy() const { return v_ && jsc_value_to_boolean(v_); }
  // A command's name: a string of at most kNameUnits units.
  std::optional<std::string> name() const {
    if (!is_string() || units() > kNameUnits) return std::nullopt;
    return text();
  }

 private:
  JSCValue* v_;
};

// Hands the call to the plug-in or the command handler that serves its key. Main thread.
void route(Runtime& rt, WindowState& w, Invocation& call) {
  const std::string& cmd = call.key;
  Responder responder = call.responder;
  try {
    bool found = false;
    if (cmd.rfind("plugin:", 0) == 0) {
      size_t bar = cmd.find('|');
      std::string area = bar == std::string::npos ? "" : cmd.substr(7, bar - 7);
      call.command = bar == std::string::npos ? "" : cmd.substr(bar + 1);
      if (!rt.app().context().capabilities->allows(cmd, w.label, true)) {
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
  // The last message held a text over the bound of a piece: its copy is collected as the next one comes.
  bool collect_due = false;
};

// The engine keeps its copy of a message until it collects, which it does on a timer: a page's script sending
// texts of tens of megabytes in a row piles their copies up in the host's memory meanwhile. No real message is
// longer than a piece, so after one that is (and was refused), the engine is made to collect in the context
// WebKit lends with the next message: it cannot be kept between messages (see answer()). The call is the
// engine's own, looked up where it is exported; elsewhere the copies wait for the engine's timer.
void collect_message_copies(JSCValue* message) {
  using Collect = void (*)(JSCContext*, bool);
  static const auto collect = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "_Z24jscContextGarbageCollectP11_JSCContextb"));
  if (collect) collect(jsc_value_get_context(message), false);
}

// Whether a text the message brings is longer than any real message's.
bool oversized(JSCValue* message, size_t piece_units) {
  for (const char* name : {"text", "args", "key", "cmd"}) {
    Prop p(message, name);
    if (p.is_string() && p.units() > piece_units) return true;
  }
  return false;
}

// While a page has transfers or answers waiting, a timer drops those it stopped asking for.
struct Sweep {
  Runtime* rt;
  std::string label;
};
std::map<std::string, guint> sweeps;  // window label -> its timer; main thread only

gboolean sweep(gpointer data) {
  auto* s = static_cast<Sweep*>(data);
  WindowState* w = s->rt->find(s->label);
  // The dropped pieces' memory goes back to the system rather than waiting in the allocator's free lists.
  if (w && w->calls && w->calls->expire(bridge::Clock::now()) > 0) malloc_trim(0);
  if (w && w->calls && w->calls->pending()) return G_SOURCE_CONTINUE;
  sweeps.erase(s->label);
  return G_SOURCE_REMOVE;
}

void arm_sweep(Runtime& rt, const std::string& label) {
  if (sweeps.count(label)) return;
  sweeps[label] = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kSweepSeconds, sweep, new Sweep{&rt, label},
                                             +[](gpointer d) { delete static_cast<Sweep*>(d); });
}

void stop_sweep(const std::string& label) {
  if (auto it = sweeps.find(label); it != sweeps.end()) {
    g_source_remove(it->second);
    sweeps.erase(it);
  }
}

// A large answer, held for the page's script to take piece by piece: {"answer": id, "pieces": n}, and
// "reply", the reply without its value, when the value is a list whose pieces are whole items or a text
// whose pieces are the inside of its string ("text").
std::string held_answer(Runtime& rt, const std::string& label, WindowState* ws, bridge::AnswerCut cut) {
  if (!ws || !ws->calls) return std::move(cut.text);
  auto held = ws->calls->hold_answer(std::move(cut), bridge::Clock::now());
  if (!held) return reply_text(false, bridge::answer_too_large(bridge::Limits{}), {});
  arm_sweep(rt, label);
  std::string head = "{\"answer\":" + std::to_string(held->id) + ",\"pieces\":" + std::to_string(held->pieces);
  if (held->rest) head += ",\"reply\":" + *held->rest;
  if (held->text_value) head += ",\"text\":true";
  return head + "}";
}

// The page's calls are decided by one intake per page load (a reload starts a new one).
bridge::CallIntake& intake(Runtime& rt, WindowState& w) {
  if (!w.calls) {
    Runtime* rtp = &rt;
    std::string label = w.label;
    bridge::Host host;
    host.refuse = [rtp, label](const std::string& cmd) -> std::optional<std::string> {
      if (cmd.rfind("plugin:", 0) != 0 || rtp->app().context().capabilities->allows(cmd, label, true))
        return std::nullopt;
      return capabilities::not_allowed_message(cmd);
    };
    host.unordered = [rtp](const std::string& cmd) { return rtp->unordered(cmd); };
    host.route = [rtp, label](Invocation& call) {
      if (WindowState* ws = rtp->find(label)) route(*rtp, *ws, call);
    };
    w.calls = bridge::CallIntake::create(std::move(host));
  }
  return *w.calls;
}

// The call as the plug-ins and the handler get it, answered through `reply`. Its channels' counts go
// with the answer.
Invocation make_call(Runtime& rt, WindowState& w, const std::string& uri, WebKitScriptMessageReply* reply) {
  Invocation call;
  call.window_label = w.label;
  call.url = uri;
  call.app = &rt.app();
  uint64_t generation = w.generation;
  std::string label = w.label;
  Runtime* rtp = &rt;
  auto used = std::make_shared<std::set<uint64_t>>();
  call.channel_marker = rt.app().context().config.channel_marker;
  call.bind_channel = [rtp, label, generation, used](uint64_t id) {
    used->insert(id);
    return Channel(id, [rtp, label, generation](uint64_t cid, std::string json) {
      App::post([rtp, label, generation, cid, json = std::move(json)]() mutable {
        WindowState* ws = rtp->find(label);
        if (!ws || ws->generation != generation) return;
        ++ws->channel_sent[cid];
        rtp->deliver(*ws, "[0," + std::to_string(cid) + "," + json + "]");
      });
    });
  };
  webkit_script_message_reply_ref(reply);
  auto window = [rtp, label, generation]() -> WindowState* {
    WindowState* ws = rtp->find(label);
    return ws && ws->generation == generation ? ws : nullptr;
  };
  call.responder = Responder([rtp, label, window, used, reply](bool ok, std::string text) {
    WindowState* ws = window();
    std::map<uint64_t, uint64_t> counts;
    if (ws)
      for (uint64_t id : *used) counts[id] = ws->channel_sent[id];
    // An answer that fits one piece once wrapped (a reply adds a few dozen bytes around its value) goes
    // at once. A longer one is wrapped and cut on a worker: its copy and scan would hold the window.
    const size_t piece = bridge::Limits{}.answer_piece_bytes;
    if (text.size() + 64 <= piece || !ws) {
      answer(reply, reply_text(ok, std::move(text), counts));
      webkit_script_message_reply_unref(reply);
      return;
    }
    async::spawn([rtp, label, window, reply, ok, counts, piece, text = std::move(text)]() mutable {
      auto cut = std::make_shared<bridge::AnswerCut>(bridge::cut_answer(reply_text(ok, std::move(text), counts), piece));
      App::post([rtp, label, window, reply, piece, cut] {
        WindowState* ws = window();
        if (cut->text.size() <= piece) answer(reply, cut->text);
        else answer(reply, held_answer(*rtp, label, ws, std::move(*cut)));
        webkit_script_message_reply_unref(reply);
      });
    });
  });
  return call;
}

// A piece {key, part, text, cmd and length on the first, end on the last}: answered "null" when taken,
// except the last, whose answer is the call's. {key, part, abort} drops the transfer.
void on_piece(HandlerData& hd, WindowState& w, JSCValue* message, const std::string& uri,
              WebKitScriptMessageReply* reply) {
  bridge::CallIntake& calls = intake(*hd.rt, w);
  const auto now = bridge::Clock::now();
  Prop cmd(message, "cmd"), text(message, "text");
  uint64_t part = Prop(message, "part").count();
  if (part && Prop(message, "abort").truthy()) {
    calls.abort(part);
    return answer(reply, reply_text(true, "null", {}));
  }
  std::optional<std::string> name = cmd.name();
  if (!part || !text.is_string() || (cmd.present() && !name)) return refuse(reply, "invalid bridge message");
  if (name) {
    if (auto refusal = calls.open(*name, part, Prop(message, "length").count(), now))
      return refuse(reply, *refusal);
    arm_sweep(*hd.rt, hd.label);
  }
  if (auto refusal = calls.admit_piece(part, text.units())) return refuse(reply, *refusal);
  if (Prop(message, "end").truthy())
    return calls.finish(part, text.text(), make_call(*hd.rt, w, uri, reply), now);
  if (auto refusal = calls.piece(part, text.text(), now)) return refuse(reply, *refusal);
  answer(reply, reply_text(true, "null", {}));
}

// A request for a piece of a held answer {key, answer, at}: "+" and the piece, or "!" and the refusal that
// is the call's answer.
void on_pull(WindowState& w, JSCValue* message, WebKitScriptMessageReply* reply) {
  uint64_t id = Prop(message, "answer").count();
  uint64_t at = Prop(message, "at").count();
  auto piece = w.calls ? w.calls->answer_piece(id, at, bridge::Clock::now()) : std::nullopt;
  if (piece) return answer(reply, "+" + *piece);
  answer(reply, "!" + reply_text(false, bridge::answer_unknown(bridge::Limits{}), {}));
}

// A whole call {key, cmd, args}.
void on_call(HandlerData& hd, WindowState& w, JSCValue* message, const std::string& uri,
             WebKitScriptMessageReply* reply) {
  bridge::CallIntake& calls = intake(*hd.rt, w);
  Prop cmd(message, "cmd"), args(message, "args");
  std::optional<std::string> name = cmd.name();
  if (!name || !args.is_string()) return refuse(reply, "invalid bridge message");
  if (auto refusal = calls.admit_call(*name, args.units())) return refuse(reply, *refusal);
  Invocation call = make_call(*hd.rt, w, uri, reply);
  call.key = call.command = *name;
  calls.call(std::move(call), args.text());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* hd = static_cast<HandlerData*>(data);
  Runtime& rt = *hd->rt;
  if (hd->collect_due) collect_message_copies(message);
  hd->collect_due = false;
  WindowState* w = rt.find(hd->label);
  if (!w || !jsc_value_is_object(message)) {
    refuse(reply, "invalid bridge message");
    return TRUE;
  }
  hd->collect_due = oversized(message, bridge::Limits{}.piece_units);
  Prop key(message, "key"), cmd(message, "cmd");
  const char* uri = webkit_web_view_get_uri(w->view);
  bool local = uri && rt.is_local(uri);
  // Lengths first: a text is converted only once it is known to be short.
  std::string given = key.is_string() && key.units() == rt.key().size() ? key.text() : "";
  // The key is only in the local page's top frame; a message without it (another frame, another page)
  // is refused like a command outside the capability set, and nothing runs.
  if (!local || given.size() != rt.key().size() || std::memcmp(given.data(), rt.key().data(), given.size()) != 0) {
    refuse(reply, capabilities::not_allowed_message(cmd.name().value_or("")));
    return TRUE;
  }
  if (Prop(message, "answer").present()) on_pull(*w, message, reply);
  else if (Prop(message, "part").present()) on_piece(*hd, *w, message, uri, reply);
  else on_call(*hd, *w, message, uri, reply);
  return TRUE;
}

}  // namespace

void setup_bridge(Runtime& rt, WindowState& w, WebKitUserContentManager* manager) {
  const AppConfig& names = rt.app().context().config;
  std::string source = bridge::page_script(rt.key(), bridge::Limits{}.piece_units, names.page_global, names.message_handler);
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
                        +[](gpointer d, GClosure*) {
                          auto* hd = static_cast<HandlerData*>(d);
                          stop_sweep(hd->label);
                          delete hd;
                        },
                        GConnectFlags(0));
}

}  // namespace shell
