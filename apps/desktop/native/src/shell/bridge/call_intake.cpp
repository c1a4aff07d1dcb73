/*
 * Takes a page's calls, whole or in pieces, from admission to the host's route, and holds large
 * answers until the page has fetched them. A whole call passes admit_call, then call; one in
 * pieces passes open, then admit_piece before each piece, and finish with the last. Ordered calls
 * hold a ticket in ordered_ from their arrival, and each ticket must end in ready or cancel, or
 * the calls behind it would wait. Waiting arguments and held answers are charged to table_, and
 * those bytes are released once they are routed, taken or expired.
 */
#include "shell/bridge/call_intake.hpp"

#include <malloc.h>

#include "shell/app.hpp"
#include "shell/bridge/pieces_json.hpp"
#include "shell/worker_pool.hpp"

namespace shell::bridge {

std::string not_json(const std::string& cmd) { return "invalid args for command `" + cmd + "`: not JSON"; }

std::string control_in_name(const std::string& cmd) {
  // Dumped as JSON, the name shows its control characters as escapes, and bytes that are not UTF-8
  // are replaced instead of making dump throw.
  return "Le nom de commande " + Json(cmd).dump(-1, ' ', false, Json::error_handler_t::replace) +
         " contient un caractère de contrôle : la commande est refusée.";
}

namespace {
bool has_control(const std::string& name) {
  // Unsigned matters: in "é" (C3 A9) a signed char would read C3 as -61, below 0x20, and refuse
  // the name.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}
}  // namespace

namespace {
// Parses a call's arguments into call.args under the call's bound; answers the refusal, if any.
template <class Parse>
std::optional<std::string> parse_args(Invocation& call, Parse parse, const Limits& limits, size_t text_bytes) {
  const size_t bound = parsed_bound(limits, text_bytes);
  try {
    call.args = parse(bound);
    return std::nullopt;
  } catch (const ParsedTooLarge&) {
    return parsed_too_large(call.key, bound);
  } catch (const std::exception&) {
    return not_json(call.key);
  }
}
}  // namespace

std::shared_ptr<CallIntake> CallIntake::create(Host host, Limits limits) {
  // Shared ownership is required: finish relies on weak_from_this, which stays empty for an object
  // no shared_ptr owns, so parsed calls would be dropped.
  return std::shared_ptr<CallIntake>(new CallIntake(std::move(host), limits));
}

CallIntake::CallIntake(Host host, Limits limits)
    : host_(std::move(host)),
      table_(limits),
      ordered_([this](uint64_t ticket, Invocation& call) { dispatch(ticket, call); }) {}

std::optional<std::string> CallIntake::admit_call(const std::string& cmd, size_t units) const {
  if (has_control(cmd)) return control_in_name(cmd);
  if (auto refusal = host_.refuse(cmd)) return refusal;
  // Judged by length alone, before the text is converted; exactly piece_units still passes.
  if (units > table_.limits().piece_units) return piece_too_large(cmd, table_.limits());
  return std::nullopt;
}

void CallIntake::call(Invocation call, const std::string& args_text) {
  if (args_text.empty()) {
    call.args = Json::object();
  } else if (auto refusal = parse_args(call, [&](size_t bound) { return parse_text(args_text, bound); },
                                       table_.limits(), args_text.size())) {
    call.responder.reject(*refusal);
    return;
  }
  // With nothing waiting there is no earlier call to overtake, so an ordered call can run at once,
  // without ticket or charge.
  if (host_.unordered(call.key) || ordered_.waiting() == 0) {
    host_.route(call);
    return;
  }
  // Behind a call still arriving or being parsed: its place is kept, and its bytes count for the page.
  if (!table_.charge(args_text.size())) {
    call.responder.reject(page_budget_exceeded(call.key, table_.limits()));
    return;
  }
  uint64_t ticket = ordered_.reserve();
  // Recorded before ready, which may dispatch the call at once: dispatch must find the charge to
  // release it.
  charged_[ticket] = args_text.size();
  ordered_.ready(ticket, std::move(call));
}

std::optional<std::string> CallIntake::open(const std::string& cmd, uint64_t part, uint64_t declared_units,
                                            Clock::time_point now) {
  if (has_control(cmd)) {
    table_.refused(part, Json(cmd).dump(-1, ' ', false, Json::error_handler_t::replace));
    return control_in_name(cmd);
  }
  if (auto refusal = host_.refuse(cmd)) {
    table_.refused(part, cmd);
    return refusal;
  }
  // The place in line is taken first so that it can be handed to the transfer, and given up on refusal.
  uint64_t ticket = host_.unordered(cmd) ? 0 : ordered_.reserve();
  auto refusal = table_.open(part, cmd, declared_units, ticket, now);
  // A reserved place that no transfer will fill has to be given up here. Ticket 0 marks an
  // unordered call, which has none.
  if (refusal && ticket) ordered_.cancel(ticket);
  return refusal;
}

std::optional<std::string> CallIntake::admit_piece(uint64_t part, size_t units) {
  return dropped(table_.admit(part, units));
}

std::optional<std::string> CallIntake::piece(uint64_t part, std::string text, Clock::time_point now) {
  return dropped(table_.add(part, std::move(text), now));
}

void CallIntake::finish(uint64_t part, std::string text, Invocation call, Clock::time_point now) {
  // The last piece meets the same checks as the others; if it is refused, piece has already given
  // up the ticket of a dropped transfer.
  if (auto refusal = piece(part, std::move(text), now)) {
    call.responder.reject(*refusal);
    return;
  }
  auto done = table_.finish(part);
  if (!done) {
    call.responder.reject(transfer_unknown());
    return;
  }
  call.key = call.command = done->cmd;
  // Parsed on a worker; handed back here unless the page went away meanwhile (the intake with it).
  std::weak_ptr<CallIntake> self = weak_from_this();
  auto pieces = std::make_shared<std::vector<std::string>>(std::move(done->pieces));
  // The worker gets copies of the limits and the byte count, so it never touches table_ or
  // ordered_, which are used only once back in the posted task.
  async::spawn([self, pieces, ticket = done->ticket, bytes = done->bytes, limits = table_.limits(),
                call = std::move(call)]() mutable {
    auto refusal = parse_args(call, [&](size_t bound) { return parse_pieces(*pieces, bound); }, limits, bytes);
    const bool ok = !refusal;
    pieces->clear();
    pieces->shrink_to_fit();
    if (!ok) {
      call.responder.reject(*refusal);
      // What the refused value had taken goes back to the system, not to the allocator's free lists.
      malloc_trim(0);
    }
    App::post([self, ticket, bytes, ok, call = std::move(call)]() mutable {
      auto me = self.lock();
      if (!me) return;
      // Released whether or not parsing succeeded, since the pieces are gone either way.
      me->table_.release(bytes);
      if (!ok) {
        if (ticket) me->ordered_.cancel(ticket);
        return;
      }
      me->parsed(ticket, std::move(call));
    });
  });
}

void CallIntake::abort(uint64_t part) {
  // An unknown transfer is ignored; a known one gives up its place in line through dropped.
  if (auto gone = table_.cancel(part)) dropped({std::nullopt, std::move(*gone)});
}

void CallIntake::parsed(uint64_t ticket, Invocation call) {
  if (ticket) ordered_.ready(ticket, std::move(call));
  else host_.route(call);
}

void CallIntake::dispatch(uint64_t ticket, Invocation& call) {
  // Only whole calls that had to wait have an entry; a call sent in pieces released its bytes in
  // finish.
  if (auto it = charged_.find(ticket); it != charged_.end()) {
    table_.release(it->second);
    charged_.erase(it);
  }
  host_.route(call);
}

std::optional<std::string> CallIntake::dropped(TransferTable::Refused refused) {
  if (refused.dropped && refused.dropped->ticket) ordered_.cancel(refused.dropped->ticket);
  return std::move(refused.refusal);
}

std::optional<AnswerTable::Held> CallIntake::hold_answer(AnswerCut reply, Clock::time_point now) {
  // Answers share the budget of arriving transfers; nullopt means there was no room, and nothing
  // is held or charged.
  if (!table_.charge(reply.text.size())) return std::nullopt;
  return answers_.hold(std::move(reply), now);
}

std::optional<std::string> CallIntake::answer_piece(uint64_t id, size_t at, Clock::time_point now) {
  size_t freed = 0;
  auto piece = answers_.take(id, at, now, freed);
  table_.release(freed);
  return piece;
}

size_t CallIntake::expire(Clock::time_point now) {
  auto gone = table_.expire(now);
  for (auto& transfer : gone) dropped({std::nullopt, std::move(transfer)});
  size_t before = answers_.count();
  table_.release(answers_.expire(now, table_.limits().idle));
  // Transfers and answers dropped, together: 2 transfers gone and answers falling from 5 to 3 give
  // 2 + 5 - 3 = 4.
  return gone.size() + before - answers_.count();
}

}  // namespace shell::bridge
