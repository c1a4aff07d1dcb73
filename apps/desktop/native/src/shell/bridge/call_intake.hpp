#pragma once
// What the bridge decides about the page's messages, apart from WebKit: a call comes whole (its arguments
// within one piece) or in pieces, its first message naming the command. Every refusal is decided from a
// message's head, before its argument text is read: a command outside the capability set, a piece or a
// call over its bound, too many transfers or too many bytes in flight for the page. Arguments that came
// in pieces are parsed on a worker thread; the page's ordered calls are handed on in the order of their
// first messages all the same, each waiting for the parsing of those before it. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "shell/bridge/answer_table.hpp"
#include "shell/bridge/ordered_calls.hpp"
#include "shell/bridge/transfer_table.hpp"

namespace shell::bridge {

struct Host {
  // The refusal text of a command the page may not call, or nothing.
  std::function<std::optional<std::string>(const std::string& cmd)> refuse;
  // Whether the command's calls keep no order with the page's others.
  std::function<bool(const std::string& cmd)> unordered;
  // Hands a call with its parsed arguments to whatever serves it.
  std::function<void(Invocation&)> route;
};

// The refusal of arguments that are not JSON text.
std::string not_json(const std::string& cmd);
// The refusal of a command name holding a control character (a NUL among them): no command has one, and
// a name cut at it must never be taken for the command it starts with.
std::string control_in_name(const std::string& cmd);

class CallIntake : public std::enable_shared_from_this<CallIntake> {
 public:
  static std::shared_ptr<CallIntake> create(Host host, Limits limits = {});

  // A whole call's head: `units` is the length of its argument text.
  std::optional<std::string> admit_call(const std::string& cmd, size_t units) const;
  // A whole call, after admit_call(): answered through call.responder.
  void call(Invocation call, const std::string& args_text);

  // A first piece's head: opens transfer `part` for `cmd`, whose argument text the page declares to be
  // `declared_units` long, and gives an ordered call its place in line.
  std::optional<std::string> open(const std::string& cmd, uint64_t part, uint64_t declared_units,
                                  Clock::time_point now);
  // A piece's head, before its text is read; a refusal drops the transfer.
  std::optional<std::string> admit_piece(uint64_t part, size_t units);
  // An admitted piece's text; a refusal drops the transfer.
  std::optional<std::string> piece(uint64_t part, std::string text, Clock::time_point now);
  // The last piece's text: the call, whose key is the transfer's, is answered through call.responder.
  void finish(uint64_t part, std::string text, Invocation call, Clock::time_point now);
  // The page gave transfer `part` up: it is dropped and its place in line given up.
  void abort(uint64_t part);

  // An answer too large for one piece, kept for the page to take piece by piece; its bytes count for the
  // page. Nothing when the page has too much in flight already.
  std::optional<AnswerTable::Held> hold_answer(AnswerCut reply, Clock::time_point now);
  // Piece `at` of a held answer, or nothing when it is unknown or was dropped.
  std::optional<std::string> answer_piece(uint64_t id, size_t at, Clock::time_point now);

  // Drops the transfers that stopped arriving and the answers not asked for; answers how many.
  size_t expire(Clock::time_point now);
  // Whether a transfer or an answer is still waiting for the page.
  bool pending() const { return table_.open_count() > 0 || answers_.count() > 0; }
  const TransferTable& transfers() const { return table_; }
  size_t waiting() const { return ordered_.waiting(); }

 private:
  CallIntake(Host host, Limits limits);
  void parsed(uint64_t ticket, Invocation call);
  void dispatch(uint64_t ticket, Invocation& call);
  std::optional<std::string> dropped(TransferTable::Refused refused);

  Host host_;
  TransferTable table_;
  OrderedCalls ordered_;
  AnswerTable answers_;
  std::map<uint64_t, size_t> charged_;  // ticket -> bytes of a whole call waiting in line
};

}  // namespace shell::bridge
