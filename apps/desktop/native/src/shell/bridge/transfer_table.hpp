#pragma once
// The calls of one page whose arguments arrive in pieces, with the bounds that keep the host's memory in
// check whatever the page's script sends: the size of one piece and of one call, the number of transfers
// open at once, the bytes a page may have in flight (from a call's first piece until its arguments are
// parsed), and the longest wait for the next piece. Main thread only; no I/O, so it is tested as it is.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell::bridge {

using Clock = std::chrono::steady_clock;

inline constexpr size_t kMiB = 1024 * 1024;

struct Limits {
  // One piece, in UTF-16 units as the page cuts them (at most three UTF-8 bytes each): a few milliseconds
  // of conversion on the main thread.
  size_t piece_units = 64 * 1024;
  // One call's argument text in UTF-8: room for a 50 MB text write, and for a long note's PDF sent to
  // save_pdf as a list of numbers (about 3.6 bytes per PDF byte).
  size_t call_bytes = 256 * kMiB;
  // One call's arguments once parsed, counted as they are built (pieces_json.hpp): at least this, and
  // `parsed_per_text_byte` times their text, whichever is more. A list of numbers takes 16 bytes a
  // number, four to five times its text: a PDF sent to save_pdf as one takes its text's budget, whatever
  // its size. A text of small containers, which takes forty times its length once parsed, is refused
  // when its value reaches the bound, not once it is whole.
  size_t parsed_bytes = 256 * kMiB;
  size_t parsed_per_text_byte = 6;
  // Everything one page has in flight, from a call's first piece until its arguments are parsed: one
  // call of the largest size and the small calls waiting behind it. The host's memory holds these bytes
  // and the engine's copies of the messages that brought them (an oversized one's is collected as the
  // next message comes): about 10-16 MiB after the bridge bench's page-script flood, which leaves the
  // host within 352 MiB of its rest.
  size_t page_bytes = 288 * kMiB;
  size_t transfers = 64;  // transfers open at once on one page
  // One piece of a large answer handed to the page, in UTF-8 bytes.
  size_t answer_piece_bytes = 256 * 1024;
  Clock::duration idle = std::chrono::seconds(30);  // a transfer without a new piece for longer is dropped
};

// The refusal texts, shown to the page as they are.
std::string call_too_large(const std::string& cmd, const Limits& limits);
// The bound on the parsed value of a call whose argument text is `text_bytes` long.
size_t parsed_bound(const Limits& limits, size_t text_bytes);
std::string parsed_too_large(const std::string& cmd, size_t bound);
std::string piece_too_large(const std::string& cmd, const Limits& limits);
std::string too_many_transfers(const std::string& cmd);
std::string page_budget_exceeded(const std::string& cmd, const Limits& limits);
// A piece of a transfer that is not open, by what became of it.
std::string transfer_unknown();
std::string transfer_refused(const std::string& cmd);
std::string transfer_expired(const std::string& cmd, const Limits& limits);
std::string transfer_aborted(const std::string& cmd);
std::string transfer_complete(const std::string& cmd);
std::string transfer_already_open(const std::string& cmd);

class TransferTable {
 public:
  explicit TransferTable(Limits limits = {}) : limits_(limits) {}

  const Limits& limits() const { return limits_; }

  // A call's first piece, before its text is read: opens transfer `id` for `cmd`, whose whole argument
  // text the page declares to be `declared_units` long, or answers why not. `ticket` is the call's place
  // among the page's ordered calls (0: none), handed back when the transfer ends or is dropped.
  std::optional<std::string> open(uint64_t id, const std::string& cmd, uint64_t declared_units, uint64_t ticket,
                                  Clock::time_point now);
  struct Dropped {
    uint64_t id;
    std::string cmd;
    uint64_t ticket;
  };
  // The refusal of a piece, with the transfer it dropped (its bytes freed), if any.
  struct Refused {
    std::optional<std::string> refusal;
    std::optional<Dropped> dropped;
  };
  // A piece of `units` for transfer `id`, before its text is read: one over the bound drops the transfer.
  Refused admit(uint64_t id, size_t units);
  // Adds an admitted piece's text; past a bound the transfer is dropped.
  Refused add(uint64_t id, std::string text, Clock::time_point now);

  // Ends transfer `id`: its pieces, whose bytes stay counted against the page until release(bytes).
  struct Finished {
    std::string cmd;
    std::vector<std::string> pieces;
    size_t bytes = 0;
    uint64_t ticket = 0;
  };
  std::optional<Finished> finish(uint64_t id);
  // Drops transfer `id` at the page's word (its text could not be made), if it is open.
  std::optional<Dropped> cancel(uint64_t id);

  // Counts `bytes` held elsewhere for the page (arguments waiting for their turn) against its budget.
  bool charge(size_t bytes);
  void release(size_t bytes);

  // Drops the transfers that had no piece for longer than the limit.
  std::vector<Dropped> expire(Clock::time_point now);

  // A transfer refused before it reached the table (a command the page may not call): its later pieces
  // are answered as refused.
  void refused(uint64_t id, const std::string& cmd) { remember(id, End::Refused, cmd); }

  size_t open_count() const { return transfers_.size(); }
  size_t bytes_in_flight() const { return bytes_; }

 private:
  struct Transfer {
    std::string cmd;
    std::vector<std::string> pieces;
    size_t bytes = 0;
    uint64_t ticket = 0;
    Clock::time_point last;
  };
  Refused drop(std::map<uint64_t, Transfer>::iterator it, std::string refusal);
  // What became of the transfers that ended lately, so that a piece still on its way for one of them is
  // answered with what happened; the oldest are forgotten past kEndsKept.
  enum class End { Refused, Expired, Aborted, Complete };
  void remember(uint64_t id, End end, const std::string& cmd);
  std::string not_open(uint64_t id) const;
  static constexpr size_t kEndsKept = 1024;

  Limits limits_;
  std::map<uint64_t, std::pair<End, std::string>> ends_;
  std::deque<uint64_t> ends_order_;
  std::map<uint64_t, Transfer> transfers_;
  size_t bytes_ = 0;
};

}  // namespace shell::bridge
