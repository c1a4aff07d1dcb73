/*
 * Tracks command arguments that arrive in pieces, and words the French refusals for those over a
 * limit. A transfer is opened under an id, grows piece by piece, then leaves the table by being
 * finished, cancelled, expired or refused midway. One running total, bytes_, is shared by the
 * stored pieces and by whatever callers charge directly, and is held against the page budget.
 * Finished transfers stay in that total until release() is called.
 */
#include "shell/transfer_table.hpp"

namespace shell::bridge {

namespace {
// Integer division rounds down, so a limit of 2.5 times kMiB is shown as 2.
std::string mib(size_t bytes) { return std::to_string(bytes / kMiB) + " Mio"; }
}  // namespace

std::string call_too_large(const std::string& cmd, const Limits& limits) {
  return "Les arguments de la commande " + cmd + " dépassent la taille permise (" + mib(limits.call_bytes) + ").";
}

std::string parsed_too_large(const std::string& cmd, const Limits& limits) {
  return "Les arguments de la commande " + cmd + " prendraient, une fois lus, plus de mémoire que permis (" +
         mib(limits.parsed_bytes) + ") : la commande est refusée.";
}

std::string piece_too_large(const std::string& cmd, const Limits& limits) {
  return "Un morceau des arguments de la commande " + cmd + " dépasse la taille permise (" +
         std::to_string(limits.piece_units) + " caractères).";
}

std::string too_many_transfers(const std::string& cmd) {
  return "Trop d'envois sont en cours vers l'application : la commande " + cmd + " est refusée.";
}

std::string page_budget_exceeded(const std::string& cmd, const Limits& limits) {
  return "Les envois en cours vers l'application dépassent la taille permise (" + mib(limits.page_bytes) +
         ") : la commande " + cmd + " est refusée.";
}

std::string transfer_unknown(const Limits& limits) {
  return "L'envoi des arguments de cette commande a été abandonné (aucun morceau reçu depuis " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count()) +
         " s, ou envoi inconnu).";
}

std::optional<std::string> TransferTable::open(uint64_t id, const std::string& cmd, uint64_t declared_units,
                                               uint64_t ticket, Clock::time_point now) {
  // Every UTF-16 unit takes at least one UTF-8 byte: a declared length over the bound is over it for sure.
  if (declared_units > limits_.call_bytes) return call_too_large(cmd, limits_);
  // A duplicate id is refused and the transfer already under it is left untouched.
  if (transfers_.count(id)) return transfer_unknown(limits_);
  if (transfers_.size() >= limits_.transfers) return too_many_transfers(cmd);
  if (bytes_ >= limits_.page_bytes) return page_budget_exceeded(cmd, limits_);
  // The declared length is not kept: add() counts the real bytes from zero.
  transfers_.emplace(id, Transfer{cmd, {}, 0, ticket, now});
  return std::nullopt;
}

// The refusal text must be built before this call, since the command name is moved out here. The
// iterator and references to the entry are dead afterwards.
TransferTable::Refused TransferTable::drop(std::map<uint64_t, Transfer>::iterator it, std::string refusal) {
  Dropped dropped{it->first, std::move(it->second.cmd), it->second.ticket};
  bytes_ -= it->second.bytes;
  transfers_.erase(it);
  return {std::move(refusal), std::move(dropped)};
}

// Checks a piece's size before its text is added; success does not refresh the idle time.
TransferTable::Refused TransferTable::admit(uint64_t id, size_t units) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return {transfer_unknown(limits_), std::nullopt};
  if (units > limits_.piece_units) return drop(it, piece_too_large(it->second.cmd, limits_));
  return {};
}

TransferTable::Refused TransferTable::add(uint64_t id, std::string text, Clock::time_point now) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return {transfer_unknown(limits_), std::nullopt};
  Transfer& t = it->second;
  // Both limits are tested before any count changes, and reaching a limit exactly is allowed. With
  // a call limit of 100 and 90 held, 10 more bytes pass and 11 drop the whole transfer.
  if (t.bytes + text.size() > limits_.call_bytes) return drop(it, call_too_large(t.cmd, limits_));
  if (bytes_ + text.size() > limits_.page_bytes) return drop(it, page_budget_exceeded(t.cmd, limits_));
  t.bytes += text.size();
  bytes_ += text.size();
  t.last = now;
  // An empty piece stores nothing but has still renewed the idle time.
  if (!text.empty()) t.pieces.push_back(std::move(text));
  return {};
}

std::optional<TransferTable::Finished> TransferTable::finish(uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return std::nullopt;
  // bytes_ is not lowered here; the count handed out tells the caller how much to release.
  Finished out{std::move(it->second.cmd), std::move(it->second.pieces), it->second.bytes, it->second.ticket};
  transfers_.erase(it);
  return out;
}

std::optional<TransferTable::Dropped> TransferTable::cancel(uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return std::nullopt;
  return drop(it, "").dropped;
}

bool TransferTable::charge(size_t bytes) {
  if (bytes_ + bytes > limits_.page_bytes) return false;
  bytes_ += bytes;
  return true;
}

// Clamped so that releasing too much gives zero instead of wrapping the unsigned total.
void TransferTable::release(size_t bytes) { bytes_ -= std::min(bytes, bytes_); }

std::vector<TransferTable::Dropped> TransferTable::expire(Clock::time_point now) {
  std::vector<Dropped> out;
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    if (now - it->second.last > limits_.idle) {
      out.push_back({it->first, std::move(it->second.cmd), it->second.ticket});
      bytes_ -= it->second.bytes;
      // erase() returns the next entry, which keeps the loop valid.
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

}  // namespace shell::bridge
