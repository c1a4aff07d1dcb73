#pragma once
// One call from the page: a command name, its JSON arguments, where it came from, and the responder that
// sends exactly one answer back. Plug-ins and the program's command handler both receive these.
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

using Json = nlohmann::json;
class App;

// A malformed call; its text is sent to the page as it is. Build the texts with args_error().
class ArgsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "invalid args `key` for command `command`: reason"
std::string args_error(std::string_view command, std::string_view key, std::string_view reason);
// The argument error of a missing key: reason "command <command> missing required key <key>".
std::string missing_key_error(std::string_view command, std::string_view key);

// Sends the answer of one call. Copies share the call: whichever copy answers first wins, every later
// answer is ignored. resolve/reject may be called from any thread; the answer is handed to the page on the
// main thread, after every message already sent on the call's channels. When the last copy goes away
// without an answer, the call is rejected with "La commande s'est terminée sans réponse." so the page
// never waits forever.
class Responder {
 public:
  // Receives the answer on the main thread: ok with the JSON text of the value, or not ok with the error.
  using Sink = std::function<void(bool ok, std::string text)>;

  Responder() = default;
  explicit Responder(Sink sink);

  void resolve(const Json& value) const;
  // resolve() with an answer that is already JSON text, sent as it is (keeps its key order).
  void resolve_json(std::string json_text) const;
  void reject(std::string error) const;
  // Whether an answer was already given (by any copy).
  bool answered() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The host's end of a page `Channel` passed among a call's arguments: each send() reaches the page's
// onmessage in the order sent, from any thread, and before the call's answer. Sends after the page went
// away (closed or reloaded) are dropped.
class Channel {
 public:
  using Sink = std::function<void(uint64_t id, std::string json)>;  // called on any thread, in order
  Channel() = default;
  Channel(uint64_t id, Sink sink) : state_(std::make_shared<State>(State{id, std::move(sink)})) {}

  void send(const Json& message) const;
  uint64_t id() const { return state_ ? state_->id : 0; }
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  struct State {
    uint64_t id;
    Sink sink;
  };
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string key;      // what the page asked for: "get_os_username" or "plugin:fs|exists"
  std::string command;  // the command itself: "get_os_username" or "exists"
  Json args = Json::object();
  std::string window_label;  // the invoking window ("main")
  std::string url;           // the page's address
  Responder responder;
  App* app = nullptr;  // valid while the event loop runs, i.e. for the whole call

  // Typed argument by key; throws ArgsError with the bridge's text when missing or of another type.
  // T: std::string, bool, integers, double, Json (any value, present).
  template <class T>
  T arg(std::string_view name) const;
  // Like arg(), but a missing key or null gives `fallback`.
  template <class T>
  T arg_or(std::string_view name, T fallback) const;
  // The page Channel passed under `name`; throws ArgsError when it is not one.
  Channel channel(std::string_view name) const;

  // Set by the shell: turns a channel argument's id into a Channel bound to this call's page.
  std::function<Channel(uint64_t id)> bind_channel;
  // Set by the shell: the key under which the page marks a channel argument ({"<marker>": id}).
  std::string channel_marker;
};

namespace detail {
std::string json_type_name(const Json& v);
template <class T>
bool json_is(const Json& v) {
  if constexpr (std::is_same_v<T, std::string>) return v.is_string();
  else if constexpr (std::is_same_v<T, bool>) return v.is_boolean();
  else if constexpr (std::is_integral_v<T>) return v.is_number_integer();
  else if constexpr (std::is_floating_point_v<T>) return v.is_number();
  else return true;
}
template <class T>
const char* expected_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_integral_v<T>) return "an integer";
  else if constexpr (std::is_floating_point_v<T>) return "a number";
  else return "a value";
}
}  // namespace detail

template <class T>
T Invocation::arg(std::string_view name) const {
  auto it = args.is_object() ? args.find(std::string(name)) : args.end();
  if (it == args.end()) throw ArgsError(missing_key_error(command, name));
  if (!detail::json_is<T>(*it))
    throw ArgsError(args_error(command, name,
                               "invalid type: " + detail::json_type_name(*it) + ", expected " +
                                   detail::expected_name<T>()));
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    try {
      return it->template get<T>();
    } catch (const std::exception&) {
      throw ArgsError(args_error(command, name, "invalid value: out of range"));
    }
  } else {
    return it->template get<T>();
  }
}

template <class T>
T Invocation::arg_or(std::string_view name, T fallback) const {
  auto it = args.is_object() ? args.find(std::string(name)) : args.end();
  if (it == args.end() || it->is_null()) return fallback;
  return arg<T>(name);
}

}  // namespace shell
