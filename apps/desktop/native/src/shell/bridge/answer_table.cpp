/*
 * Cuts an answer into byte ranges and keeps its text until the pieces are fetched. cut_answer
 * tries the list and text cutters first and falls back to plain UTF-8 ranges; hold stores the
 * result under a new id, take serves one piece by index, and expire drops answers left idle. take
 * and expire report the bytes released, so a caller can keep a total of what is held.
 */
#include "shell/bridge/answer_table.hpp"

#include "shell/bridge/list_pieces.hpp"
#include "shell/bridge/text_pieces.hpp"

namespace shell::bridge {

std::string answer_unknown(const Limits& limits) {
  return "La réponse de cette commande a été abandonnée (non demandée depuis " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count()) +
         " s, ou réponse inconnue).";
}

std::string answer_too_large(const Limits& limits) {
  return "La réponse de la commande ne peut pas être envoyée : les envois en cours dépassent la taille permise (" +
         std::to_string(limits.page_bytes / kMiB) + " Mio).";
}

AnswerCut cut_answer(std::string text, size_t piece_bytes) {
  if (auto list = list_pieces(text, piece_bytes)) return {std::move(text), std::move(list->pieces), std::move(list->rest)};
  if (auto value = text_pieces(text, piece_bytes))
    return {std::move(text), std::move(value->pieces), std::move(value->rest), true};
  AnswerCut cut{std::move(text), {}, std::nullopt};
  const std::string& t = cut.text;
  // Back to the start of a character (UTF-8 continuation bytes are 10xxxxxx); a piece shorter than its
  // first character holds that character whole.
  const auto inside = [&](size_t i) { return i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80; };
  for (size_t at = 0; at < t.size();) {
    // With piece_bytes 4, "abc€" (6 bytes) first ends at 4, inside the euro sign, then steps back
    // to 3, giving the ranges 0-3 and 3-6.
    size_t end = std::min(at + piece_bytes, t.size());
    while (end > at && inside(end)) --end;
    // An empty range would leave the loop stuck at the same position.
    if (end == at)
      for (end = at + 1; inside(end); ++end) {
      }
    cut.pieces.emplace_back(at, end);
    at = end;
  }
  return cut;
}

AnswerTable::Held AnswerTable::hold(AnswerCut cut, Clock::time_point now) {
  uint64_t id = next_++;
  // The piece count is taken here because the next line moves the pieces away.
  Held held{id, cut.pieces.size(), std::move(cut.rest), cut.text_value};
  answers_.emplace(id, Answer{std::move(cut.text), std::move(cut.pieces), now});
  return held;
}

std::optional<std::string> AnswerTable::take(uint64_t id, size_t at, Clock::time_point now, size_t& freed) {
  freed = 0;
  auto it = answers_.find(id);
  if (it == answers_.end() || at >= it->second.pieces.size()) return std::nullopt;
  Answer& a = it->second;
  auto [begin, end] = a.pieces[at];
  std::string piece = a.text.substr(begin, end - begin);
  a.last = now;
  // Serving the last index drops the whole answer, whichever pieces were fetched before, so it has
  // to be asked for last.
  if (at + 1 == a.pieces.size()) {
    freed = a.text.size();
    answers_.erase(it);
  }
  return piece;
}

size_t AnswerTable::expire(Clock::time_point now, Clock::duration idle) {
  size_t freed = 0;
  for (auto it = answers_.begin(); it != answers_.end();) {
    if (now - it->second.last > idle) {
      freed += it->second.text.size();
      it = answers_.erase(it);
    } else {
      ++it;
    }
  }
  return freed;
}

}  // namespace shell::bridge
