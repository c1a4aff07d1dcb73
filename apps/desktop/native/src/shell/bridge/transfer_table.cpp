/*
 * Tracks argument texts arriving in pieces, under limits for one piece, one call and the whole
 * page. A transfer goes through open(), then admit() and add() for its pieces, and leaves by
 * finish(), cancel(), expire() or a refusal, each of which records its ending so that a late piece
 * gets a message that fits. bytes_ is the page's shared total, which charge() and release() also
 * move for bytes held outside the transfers.
 */
#include "shell/bridge/transfer_table.hpp"

#include <algorithm>

namespace shell::bridge {

namespace {
std::string mib(size_t bytes) { return std::to_string(bytes / kMiB) + " Mio"; }
}  // namespace

std::string call_too_large(const std::string& cmd, const Limits& limits) {
  return "Les arguments de la commande " + cmd + " dépassent la taille permise (" + mib(limits.call_bytes) + ").";
}

size_t parsed_bound(const Limits& limits, size_t text_bytes) {
  // The bound grows with the text but does not fall below parsed_bytes, so a short text keeps that
  // much room.
  return std::max(limits.parsed_bytes, limits.parsed_per_text_byte * text_bytes);
}

std::string parsed_too_large(const std::string& cmd, size_t bound) {
  return "Les arguments de la commande " + cmd + " prendraient, une fois lus, plus de mémoire que permis (" +
         mib(bound) + ") : la commande est refusée.";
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

std::string transfer_unknown() {
  return "Ce morceau n'appartient à aucun envoi ouvert : cet envoi est inconnu de l'application.";
}

std::string transfer_refused(const std::string& cmd) {
  return "L'envoi des arguments de la commande " + cmd + " a été refusé : ce morceau est ignoré.";
}

std::string transfer_expired(const std::string& cmd, const Limits& limits) {
  return "L'envoi des arguments de la commande " + cmd + " a été abandonné (aucun morceau reçu depuis " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count()) + " s).";
}

std::string transfer_aborted(const std::string& cmd) {
  return "L'envoi des arguments de la commande " + cmd + " a été abandonné par la page : ce morceau est ignoré.";
}

std::string transfer_complete(const std::string& cmd) {
  return "L'envoi des arguments de la commande " + cmd + " était déjà complet : ce morceau est de trop.";
}

std::string transfer_already_open(const std::string& cmd) {
  return "Un envoi du même numéro est déjà en cours : la commande " + cmd + " est refusée.";
}

void TransferTable::remember(uint64_t id, End end, const std::string& cmd) {
  // An id already remembered takes the new ending but keeps its place in the queue, so only a new
  // one is pushed.
  if (ends_.insert_or_assign(id, std::make_pair(end, cmd)).second) ends_order_.push_back(id);
  while (ends_order_.size() > kEndsKept) {
    ends_.erase(ends_order_.front());
    ends_order_.pop_front();
  }
}

// Finds the message for a piece without an open transfer; an id whose ending was already evicted
// reads as unknown.
std::string TransferTable::not_open(uint64_t id) const {
  auto it = ends_.find(id);
  if (it == ends_.end()) return transfer_unknown();
  const auto& [end, cmd] = it->second;
  switch (end) {
    case End::Refused: return transfer_refused(cmd);
    case End::Expired: return transfer_expired(cmd, limits_);
    case End::Aborted: return transfer_aborted(cmd);
    case End::Complete: break;
  }
  return transfer_complete(cmd);
}

std::optional<std::string> TransferTable::open(uint64_t id, const std::string& cmd, uint64_t declared_units,
                                               uint64_t ticket, Clock::time_point now) {
  // Every UTF-16 unit takes at least one UTF-8 byte: a declared length over the bound is over it for sure.
  if (transfers_.count(id)) return transfer_already_open(cmd);
  std::optional<std::string> refusal;
  // The declared length only serves to refuse early and is not stored: add() counts the bytes that
  // really come.
  if (declared_units > limits_.call_bytes) refusal = call_too_large(cmd, limits_);
  else if (transfers_.size() >= limits_.transfers) refusal = too_many_transfers(cmd);
  else if (bytes_ >= limits_.page_bytes) refusal = page_budget_exceeded(cmd, limits_);
  if (refusal) {
    // Remembered so that later pieces of this id are told of the refusal; the duplicate above is
    // not, as its id belongs to a live transfer.
    remember(id, End::Refused, cmd);
    return refusal;
  }
  ends_.erase(id);  // a number the page uses again starts afresh
  transfers_.emplace(id, Transfer{cmd, {}, 0, ticket, now});
  return std::nullopt;
}

TransferTable::Refused TransferTable::drop(std::map<uint64_t, Transfer>::iterator it, std::string refusal) {
  remember(it->first, End::Refused, it->second.cmd);
  // remember() has copied the name before it is moved out here; the ticket goes back so the call's
  // place in line can be given up.
  Dropped dropped{it->first, std::move(it->second.cmd), it->second.ticket};
  bytes_ -= it->second.bytes;
  transfers_.erase(it);
  return {std::move(refusal), std::move(dropped)};
}

TransferTable::Refused TransferTable::admit(uint64_t id, size_t units) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return {not_open(id), std::nullopt};
  if (units > limits_.piece_units) return drop(it, piece_too_large(it->second.cmd, limits_));
  return {};
}

TransferTable::Refused TransferTable::add(uint64_t id, std::string text, Clock::time_point now) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return {not_open(id), std::nullopt};
  Transfer& t = it->second;
  // Both sums are tested before anything is counted, so drop() gives back just the bytes of
  // earlier pieces. A sum equal to its limit passes: with a limit of 100 and 90 held, 10 more fit
  // and 11 do not.
  if (t.bytes + text.size() > limits_.call_bytes) return drop(it, call_too_large(t.cmd, limits_));
  if (bytes_ + text.size() > limits_.page_bytes) return drop(it, page_budget_exceeded(t.cmd, limits_));
  t.bytes += text.size();
  bytes_ += text.size();
  t.last = now;
  // An empty piece has still renewed t.last above, but is not kept.
  if (!text.empty()) t.pieces.push_back(std::move(text));
  return {};
}

std::optional<TransferTable::Finished> TransferTable::finish(uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return std::nullopt;
  remember(id, End::Complete, it->second.cmd);
  // bytes_ is left as it is: the text still takes memory, so its bytes travel in Finished and
  // count for the page until release() is called with them.
  Finished out{std::move(it->second.cmd), std::move(it->second.pieces), it->second.bytes, it->second.ticket};
  transfers_.erase(it);
  return out;
}

std::optional<TransferTable::Dropped> TransferTable::cancel(uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return std::nullopt;
  auto dropped = drop(it, "").dropped;
  // Replaces the Refused ending that drop() has just recorded; the name comes from dropped, since
  // the transfer is gone.
  remember(id, End::Aborted, dropped->cmd);
  return dropped;
}

bool TransferTable::charge(size_t bytes) {
  if (bytes_ + bytes > limits_.page_bytes) return false;
  bytes_ += bytes;
  return true;
}

// Clamped because bytes_ is unsigned: releasing 10 with 4 held leaves 0 instead of wrapping round.
void TransferTable::release(size_t bytes) { bytes_ -= std::min(bytes, bytes_); }

std::vector<TransferTable::Dropped> TransferTable::expire(Clock::time_point now) {
  std::vector<Dropped> out;
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    // Silence of exactly limits_.idle is still allowed.
    if (now - it->second.last > limits_.idle) {
      remember(it->first, End::Expired, it->second.cmd);
      out.push_back({it->first, std::move(it->second.cmd), it->second.ticket});
      bytes_ -= it->second.bytes;
      it = transfers_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

}  // namespace shell::bridge
