/*
 * Builds the error texts for bad arguments and carries a call's answer back to the page. Copies of
 * a Responder share one State, whose atomic flag lets a single answer through; that answer is
 * queued with App::post, while channel messages go to their sink at once on the sending thread.
 * When the last copy goes unanswered, the State's destructor queues a rejection.
 */
#include "shell/invocation.hpp"

#include "shell/app.hpp"

namespace shell {

std::string args_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += reason;
  return s;
}

std::string missing_key_error(std::string_view command, std::string_view key) {
  std::string reason = "command ";
  reason += command;
  reason += " missing required key ";
  reason += key;
  return args_error(command, key, reason);
}

namespace detail {
// Booleans, numbers and strings show their value, while arrays and objects show only their kind,
// which keeps a large argument out of the error text.
std::string json_type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + v.dump() + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}
}  // namespace detail

struct Responder::State {
  Sink sink;
  std::atomic<bool> answered{false};
  ~State() {
    if (!answered.exchange(true) && sink) {
      // The last copy may go away on any thread, so the sink is moved out of the dying State and
      // run later from the queue.
      App::post([sink = std::move(sink)] { sink(false, "La commande s'est terminée sans réponse."); });
    }
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::resolve(const Json& value) const {
  if (!state_ || state_->answered.exchange(true)) return;
  // Invalid UTF-8 is replaced because dump() would otherwise throw, and the flag is already set by
  // now: the call would end with no answer at all.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  App::post([sink = state_->sink, text = std::move(text)]() mutable { sink(true, std::move(text)); });
}

void Responder::resolve_json(std::string json_text) const {
  if (!state_ || state_->answered.exchange(true)) return;
  App::post([sink = state_->sink, text = std::move(json_text)]() mutable { sink(true, std::move(text)); });
}

void Responder::reject(std::string error) const {
  if (!state_ || state_->answered.exchange(true)) return;
  App::post([sink = state_->sink, error = std::move(error)]() mutable { sink(false, std::move(error)); });
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

void Channel::send(const Json& message) const {
  if (!state_) return;
  state_->sink(state_->id, message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Channel Invocation::channel(std::string_view name) const {
  auto it = args.is_object() ? args.find(std::string(name)) : args.end();
  if (it == args.end()) throw ArgsError(missing_key_error(command, name));
  const Json& v = *it;
  const std::string& marker = channel_marker;
  // The order of the tests matters: reading v[marker] from a const value needs an object that has
  // the key. Negative numbers and fractions are refused; with marker "m", {"m":7} binds channel 7.
  if (!v.is_object() || marker.empty() || !v.contains(marker) || !v[marker].is_number_unsigned())
    throw ArgsError(args_error(command, name, "invalid type: " + detail::json_type_name(v) + ", expected a channel"));
  if (!bind_channel) throw ArgsError(args_error(command, name, "channels are not available here"));
  return bind_channel(v[marker].get<uint64_t>());
}

}  // namespace shell
