// The bridge's decisions without WebKit: the transfer table's bounds and timeouts, refusals decided from a
// message's head before any argument is read, and the page's order kept while arguments are parsed on
// worker threads.
#include <glib.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

#include "shell/bridge/call_intake.hpp"
#include "shell/bridge/pieces_json.hpp"

// The bytes this program holds through operator new, and the most it held since the last reset: what a
// parse builds, measured exactly and whatever the machine's speed.
namespace heap {
// Atomic because worker threads allocate while the test thread reads these.
std::atomic<size_t> now{0}, peak{0};
// The peak restarts from what is held now, not from zero, so the peak minus an earlier reading of
// now is the growth since.
void reset_peak() { peak = now.load(); }
}  // namespace heap

// This operator new takes its blocks from malloc, so free is their match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  // malloc may return null for zero bytes, which the next line would take for exhausted memory, so
  // one byte is asked for instead.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  // The block's real size is counted, not n: operator delete can ask malloc for that same figure
  // without being told n, so additions and subtractions balance.
  const size_t held = heap::now += malloc_usable_size(p);
  // Raises the peak without a lock. A failed exchange reloads was: with held at 120 and a peak of
  // 100, another thread storing 150 first makes was 150, and the loop ends with the higher peak
  // kept.
  for (size_t was = heap::peak; held > was && !heap::peak.compare_exchange_weak(was, held);) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  // The size has to be read before free, after which the block can no longer be asked about.
  heap::now -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using shell::Invocation;
using shell::Json;
using shell::Responder;
using namespace shell::bridge;
using namespace std::chrono_literals;

// The table tests pass their times in, counted from this fixed point, so a timeout of ten seconds
// is tested without waiting for it.
const Clock::time_point t0{};

// Bounds small enough to reach by hand: a call is two full pieces and four bytes more (8 + 8 + 4 =
// 20), and the page's 30 is less than two full calls, so it can be passed while each call stays
// within its own bound.
Limits small_limits() {
  Limits l;
  l.piece_units = 8;
  l.call_bytes = 20;
  l.page_bytes = 30;
  l.transfers = 3;
  l.idle = 10s;
  return l;
}

// Runs the main context (answers and results handed back to the main thread) until `done` holds; the
// bound is only there so that a fault fails the test instead of hanging it.
template <class F>
bool pump_until(F done) {
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration does not block, so the deadline is still looked at when no event ever comes.
    // The sleep is taken only when nothing was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ---- transfer table ----

TEST(TransferTable, RefusesWhatGoesOverABoundAndFreesTheDroppedTransfer) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // added to transfer 1 in turn
    uint64_t declared;
    std::optional<std::string> refusal;  // of the last step
  };
  const Limits l = small_limits();
  const std::vector<Case> cases = {
      {"within every bound", {"12345678", "12345678", "1234"}, 20, std::nullopt},
      {"declared longer than a call", {}, 21, call_too_large("c", l)},
      {"one byte over the call", {"12345678", "12345678", "12345"}, 20, call_too_large("c", l)},
  };
  for (const auto& c : cases) {
    TransferTable table(l);
    auto opened = table.open(1, "c", c.declared, 7, t0);
    std::optional<std::string> last = opened;
    std::optional<TransferTable::Dropped> dropped;
    // In the third case the last piece, 5 bytes, passes admit since a piece may have 8. It is add
    // that refuses it, because 16 + 5 = 21 is over the call's 20.
    for (const auto& p : c.pieces) {
      ASSERT_EQ(table.admit(1, p.size()).refusal, std::nullopt) << c.what;
      auto added = table.add(1, p, t0);
      last = added.refusal;
      dropped = added.dropped;
    }
    EXPECT_EQ(last, c.refusal) << c.what;
    // A transfer refused at its opening was never in the table and has nothing to drop. One
    // refused later is handed back with the ticket given at its opening, so the caller can give up
    // the place that goes with it.
    if (c.refusal && !opened) {
      ASSERT_TRUE(dropped) << c.what;
      EXPECT_EQ(dropped->ticket, 7u) << c.what;
      EXPECT_EQ(table.bytes_in_flight(), 0u) << c.what;
      EXPECT_EQ(table.admit(1, 1).refusal, transfer_refused("c")) << c.what << ": a dropped transfer takes no more pieces";
    }
    EXPECT_EQ(table.open_count(), c.refusal ? 0u : 1u) << c.what;
  }
}

TEST(TransferTable, BoundsPiecesTransfersAndThePagesBytes) {
  const Limits l = small_limits();
  TransferTable table(l);
  EXPECT_EQ(table.admit(9, 1).refusal, transfer_unknown()) << "a piece of no open transfer";
  // A declared length of 0 does not bind the transfer: the four bytes added below are accepted,
  // and what arrives is what counts.
  ASSERT_EQ(table.open(5, "e", 0, 0, t0), std::nullopt);
  EXPECT_EQ(table.open(5, "e", 0, 0, t0), transfer_already_open("e")) << "the same transfer twice";
  table.add(5, "1234", t0);
  auto too_long = table.admit(5, 9);
  EXPECT_EQ(too_long.refusal, piece_too_large("e", l));
  ASSERT_TRUE(too_long.dropped) << "a piece over the bound drops its transfer";
  EXPECT_EQ(table.bytes_in_flight(), 0u);
  // Dropping transfer 5 gave its slot back, so three more can open. The fourth meets the limit of
  // 3.
  ASSERT_EQ(table.open(1, "a", 0, 0, t0), std::nullopt);
  ASSERT_EQ(table.open(2, "b", 0, 0, t0), std::nullopt);
  ASSERT_EQ(table.open(3, "c", 0, 0, t0), std::nullopt);
  EXPECT_EQ(table.open(4, "d", 0, 0, t0), too_many_transfers("d"));
  // 16 + 12 bytes in flight, then 3 more would pass the page's 30.
  EXPECT_EQ(table.add(1, "12345678", t0).refusal, std::nullopt);
  EXPECT_EQ(table.add(1, "12345678", t0).refusal, std::nullopt);
  EXPECT_EQ(table.add(2, "12345678", t0).refusal, std::nullopt);
  EXPECT_EQ(table.add(3, "1234", t0).refusal, std::nullopt);
  EXPECT_EQ(table.bytes_in_flight(), 28u);
  // The page's bound is what refuses here: transfer 3 would hold only 7 bytes, but the page 28 + 3
  // = 31. Its earlier 4 bytes go with it, which leaves 24.
  auto over = table.add(3, "123", t0);
  EXPECT_EQ(over.refusal, page_budget_exceeded("c", l));
  EXPECT_EQ(table.bytes_in_flight(), 24u) << "transfer 3 dropped with its bytes";
  // A finished transfer still counts until its arguments are parsed.
  auto done = table.finish(1);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->pieces, (std::vector<std::string>{"12345678", "12345678"}));
  EXPECT_EQ(table.open_count(), 1u);
  EXPECT_EQ(table.bytes_in_flight(), 24u);
  // 24 + 7 = 31 is over the page's 30. Once the 16 bytes of the finished transfer are released, 8
  // + 7 = 15 fits. The caller must therefore release a finished transfer's bytes itself, or they
  // go on counting.
  EXPECT_FALSE(table.charge(7));
  table.release(done->bytes);
  EXPECT_EQ(table.bytes_in_flight(), 8u);
  EXPECT_TRUE(table.charge(7));
}

TEST(TransferTable, APieceOfATransferNotOpenIsAnsweredWithWhatBecameOfIt) {
  const Limits l = small_limits();
  struct Case {
    const char* what;
    std::function<void(TransferTable&)> end;  // what becomes of transfer 1 (command "c")
    std::string answer;                       // to its next piece
  };
  const auto opened = [](TransferTable& t) { ASSERT_EQ(t.open(1, "c", 0, 0, t0), std::nullopt); };
  const std::vector<Case> cases = {
      {"never opened", [](TransferTable&) {}, transfer_unknown()},
      {"refused at its opening", [](TransferTable& t) { EXPECT_TRUE(t.open(1, "c", 21, 0, t0)); }, transfer_refused("c")},
      {"refused before the table (capability)", [](TransferTable& t) { t.refused(1, "c"); }, transfer_refused("c")},
      {"dropped over a bound",
       [&](TransferTable& t) {
         opened(t);
         EXPECT_TRUE(t.admit(1, 9).refusal);
       },
       transfer_refused("c")},
      {"given up by the page",
       [&](TransferTable& t) {
         opened(t);
         EXPECT_TRUE(t.cancel(1));
       },
       transfer_aborted("c")},
      {"quiet for too long",
       [&](TransferTable& t) {
         opened(t);
         EXPECT_EQ(t.expire(t0 + 11s).size(), 1u);
       },
       transfer_expired("c", l)},
      {"complete already",
       [&](TransferTable& t) {
         opened(t);
         EXPECT_TRUE(t.finish(1));
       },
       transfer_complete("c")},
  };
  for (const auto& c : cases) {
    TransferTable table(l);
    c.end(table);
    // Both entry points are asked, one after the other: they have to give the same answer, and
    // asking must not use up the record of what became of the transfer.
    EXPECT_EQ(table.admit(1, 1).refusal, c.answer) << c.what;
    EXPECT_EQ(table.add(1, "x", t0).refusal, c.answer) << c.what;
  }
  // The cases above compare with the message functions themselves, so the wording is pinned here,
  // once, with the ten seconds of the limits in it.
  EXPECT_EQ(transfer_expired("c", l), "L'envoi des arguments de la commande c a été abandonné (aucun morceau reçu depuis 10 s).");
  EXPECT_EQ(transfer_unknown(), "Ce morceau n'appartient à aucun envoi ouvert : cet envoi est inconnu de l'application.");

  // A number used again starts afresh; what became of many transfers is kept for the latest only.
  TransferTable table(l);
  // The refused opening leaves a record under number 1. The successful one after it must replace
  // that record, or the pieces of the new transfer would be answered as refused.
  EXPECT_TRUE(table.open(1, "c", 21, 0, t0));
  ASSERT_EQ(table.open(1, "c", 0, 0, t0), std::nullopt);
  EXPECT_EQ(table.admit(1, 1).refusal, std::nullopt);
  // Numbers 100 to 2099 are refused in turn. Only the two ends are checked, so the test asks for a
  // bounded memory that keeps the latest without fixing how many it keeps.
  for (uint64_t id = 100; id < 100 + 2000; ++id) table.refused(id, "r");
  EXPECT_EQ(table.admit(100, 1).refusal, transfer_unknown()) << "the oldest are forgotten";
  EXPECT_EQ(table.admit(2099, 1).refusal, transfer_refused("r"));
}

// Each piece restarts its transfer's idle time, which has to pass 10 s, not just reach it.
// Transfer 1 was last fed at 0 s and goes at 11.001 s; transfer 2, fed at 15 s, goes at 26 s.
TEST(TransferTable, DropsATransferWithoutAPieceForLongerThanTheLimit) {
  const Limits l = small_limits();
  TransferTable table(l);
  ASSERT_EQ(table.open(1, "lent", 0, 4, t0), std::nullopt);
  ASSERT_EQ(table.open(2, "vif", 0, 5, t0), std::nullopt);
  table.add(1, "1234", t0);
  table.add(2, "12", t0 + 8s);
  EXPECT_TRUE(table.expire(t0 + 10s).empty()) << "at the limit itself, nothing goes";
  // This piece is stamped later than the time given to expire on the next line. Its age is then
  // negative and must not be taken for a long silence.
  table.add(2, "34", t0 + 15s);
  auto dropped = table.expire(t0 + 11s + 1ms);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].id, 1u);
  EXPECT_EQ(dropped[0].cmd, "lent");
  EXPECT_EQ(dropped[0].ticket, 4u);
  EXPECT_EQ(table.bytes_in_flight(), 4u);
  EXPECT_EQ(table.admit(1, 1).refusal, transfer_expired("lent", l));
  EXPECT_EQ(table.admit(2, 1).refusal, std::nullopt) << "a recent piece keeps transfer 2";
  EXPECT_EQ(table.expire(t0 + 26s).size(), 1u);
  EXPECT_EQ(table.bytes_in_flight(), 0u);
}

// ---- arguments in pieces ----

TEST(PiecesJson, ParsesThePiecesAsOneTextWhereverTheyAreCut) {
  const std::string text = R"({"a":[1,22,333],"é":"😀 fin","b":{"c":null}})";
  const Json want = Json::parse(text);
  // The cuts are made at bytes, not characters: with a cut of 1 the four bytes of the emoji arrive
  // in four pieces. The last cut, the length of the text, leaves it whole.
  for (size_t cut = 1; cut <= text.size(); ++cut) {
    std::vector<std::string> pieces{""};
    for (size_t at = 0; at < text.size(); at += cut) {
      pieces.push_back(text.substr(at, cut));
      pieces.push_back("");  // an empty piece anywhere changes nothing
    }
    EXPECT_EQ(parse_pieces(pieces), want) << "pieces of " << cut;
  }
  // In turn: no piece at all, a text that ends too early, something left over after a complete
  // value, and a missing colon just where two pieces meet.
  const std::vector<std::vector<std::string>> broken = {{}, {"{\"a\":"}, {"[1,", "2]", "x"}, {"{\"a\"", "1}"}};
  for (const auto& pieces : broken) EXPECT_THROW(parse_pieces(pieces), Json::parse_error);
}

TEST(PiecesJson, CountsWhatTheValueTakesAsItIsBuiltAndStopsAtTheBound) {
  struct Case {
    const char* what;
    std::string text;
    size_t bound;
    bool refused;
  };
  // The expected sizes are sums of the parser's own constants, so they follow a change of those.
  // Each value costs kValue, and a list, object or text adds its own part to that.
  const size_t v = ParsedSize::kValue;
  const size_t list = v + ParsedSize::kArray, object = v + ParsedSize::kObject;
  const size_t member = ParsedSize::kMember, text = v + ParsedSize::kString;
  // The bound is inclusive: a value that takes exactly the bound is parsed, and one byte less
  // refuses it. One-letter keys and texts add no block of their own, whereas the 16-character key
  // adds 17 bytes, its terminator included, plus kAlloc, and the 17-character text adds 18 plus
  // kAlloc.
  const std::vector<Case> cases = {
      {"two empty objects in a list, at the bound", "[{},{}]", list + 2 * object, false},
      {"one byte under it", "[{},{}]", list + 2 * object - 1, true},
      {"numbers", "[1,-2,3.5,true,null]", list + 5 * v, false},
      {"numbers, one byte under", "[1,-2,3.5,true,null]", list + 5 * v - 1, true},
      {"a short key and text", R"({"a":"b"})", object + member + text, false},
      {"a long key and text: their blocks count", R"({"0123456789abcdef":"0123456789abcdefg"})",
       object + member + 17 + ParsedSize::kAlloc + text + 18 + ParsedSize::kAlloc, false},
      {"the same, one byte under", R"({"0123456789abcdef":"0123456789abcdefg"})",
       object + member + 17 + ParsedSize::kAlloc + text + 18 + ParsedSize::kAlloc - 1, true},
  };
  for (const auto& c : cases) {
    if (c.refused) {
      EXPECT_THROW(parse_pieces({c.text}, c.bound), ParsedTooLarge) << c.what;
    } else {
      EXPECT_EQ(parse_pieces({c.text}, c.bound), Json::parse(c.text)) << c.what;
      EXPECT_EQ(parse_text(c.text, c.bound), Json::parse(c.text)) << c.what;
    }
  }
}

// ---- large answers ----

TEST(AnswerTable, CutsAnAnswerBetweenCharactersAndLetsItGoWithItsLastPiece) {
  const std::vector<std::string> texts = {"a", "abcdefgh", "ééééé", "a😀b😀😀c", "€€€€€€€€€", "😀"};
  // Sizes below a character's length matter most: a euro sign has three bytes, so with pieces of 2
  // it cannot be cut and comes as a piece of 3. Progress has to be made even then.
  for (size_t piece_bytes : {1, 2, 3, 4, 5, 8}) {
    for (const auto& text : texts) {
      AnswerTable table;
      auto held = table.hold(cut_answer(text, piece_bytes), t0);
      std::string joined;
      size_t freed = 0;
      for (size_t at = 0; at < held.pieces; ++at) {
        // freed is set on each take: 0 while pieces remain, then the size of the whole answer with
        // the last one, which is when the caller can give the bytes back to the page's budget.
        auto piece = table.take(held.id, at, t0, freed);
        ASSERT_TRUE(piece) << text << " piece " << at;
        EXPECT_FALSE(piece->empty());
        // In UTF-8 a byte whose top two bits are 10 continues a character, so a piece that begins
        // with one was cut inside a character.
        EXPECT_NE(static_cast<unsigned char>((*piece)[0]) & 0xC0, 0x80) << text << ": piece " << at << " starts inside a character";
        EXPECT_TRUE(piece->size() <= piece_bytes || g_utf8_strlen(piece->c_str(), -1) == 1) << text;
        EXPECT_EQ(freed, at + 1 == held.pieces ? text.size() : 0u);
        joined += *piece;
      }
      EXPECT_EQ(joined, text) << "pieces of " << piece_bytes;
      EXPECT_EQ(table.count(), 0u);
      EXPECT_FALSE(table.take(held.id, 0, t0, freed)) << "gone with its last piece";
    }
  }
}

TEST(AnswerTable, DropsAnAnswerNotAskedForWithinTheLimit) {
  AnswerTable table;
  auto quiet = table.hold(cut_answer("abcdef", 2), t0);
  auto asked = table.hold(cut_answer("ghijkl", 2), t0);
  size_t freed = 0;
  // Asking for a piece restarts the answer's idle time: at 10.001 s this one is 2.001 s old and
  // stays, while the other is past the limit. expire returns the bytes freed, the 6 of "abcdef".
  ASSERT_TRUE(table.take(asked.id, 0, t0 + 8s, freed));
  EXPECT_EQ(table.expire(t0 + 10s + 1ms, 10s), 6u);
  EXPECT_FALSE(table.take(quiet.id, 0, t0 + 11s, freed));
  EXPECT_EQ(table.take(asked.id, 1, t0 + 11s, freed), "ij");
}

// ---- the intake ----

struct Page {
  std::vector<std::string> routed;                   // keys in the order they were handed on
  std::vector<std::pair<bool, std::string>> answers;  // refusals and answers, as the page would get them
  std::vector<std::string> asked;                     // commands whose capability was checked
  std::shared_ptr<CallIntake> intake;

  explicit Page(Limits limits = {}) {
    Host host;
    // Stands for the capability check. Each name is recorded before the decision, so a test can
    // tell a command refused here from one refused without being asked about; nullopt lets the
    // command through.
    host.refuse = [this](const std::string& cmd) -> std::optional<std::string> {
      asked.push_back(cmd);
      if (cmd.rfind("plugin:interdit|", 0) == 0) return "Command " + cmd + " not allowed by ACL";
      return std::nullopt;
    };
    // A command starting with "libre" keeps no place in line; the others wait for the calls ahead
    // of them.
    host.unordered = [](const std::string& cmd) { return cmd.rfind("libre", 0) == 0; };
    // Answers each call with its own arguments, which lets a test read back what arrived after the
    // parse.
    host.route = [this](Invocation& call) {
      routed.push_back(call.key);
      call.responder.resolve(call.args);
    };
    // The callbacks hold a pointer to this Page, so it has to stay where it was built for as long
    // as the intake can call them.
    intake = CallIntake::create(std::move(host), limits);
  }

  // Answers already handed to the main thread must not outlive the page they go to.
  ~Page() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // The key may be left empty for a call that ends a transfer: in_pieces does so, and the call is
  // still routed under the name given when the transfer was opened.
  Invocation call(std::string key = {}) {
    Invocation c;
    c.key = c.command = std::move(key);
    c.responder = Responder([this](bool ok, std::string text) { answers.emplace_back(ok, std::move(text)); });
    return c;
  }
  // Keeps the order the bridge needs: the name and the size are judged first, and the arguments
  // are handed over only when both pass.
  void whole(const std::string& key, const std::string& args) {
    ASSERT_EQ(intake->admit_call(key, args.size()), std::nullopt) << key;
    intake->call(call(key), args);
  }
  // A call in pieces of `piece` bytes; `sent` of them (all when npos), the last one ending the call.
  void in_pieces(uint64_t part, const std::string& key, const std::string& args, size_t piece,
                 size_t sent = std::string::npos) {
    ASSERT_EQ(intake->open(key, part, args.size(), Clock::now()), std::nullopt) << key;
    // Stopping at sent leaves the transfer open and holding its place in line, which is how a test
    // makes a call that never ends. Empty args would do the same, since the loop then has no last
    // piece to finish with.
    size_t n = 0;
    for (size_t at = 0; at < args.size() && n < sent; at += piece, ++n) {
      std::string text = args.substr(at, piece);
      ASSERT_EQ(intake->admit_piece(part, text.size()), std::nullopt) << key;
      // The last piece goes to finish along with the call and not to piece, or it would count
      // twice. With 11 bytes in pieces of 4 the pieces start at 0, 4 and 8, and 8 + 4 >= 11 marks
      // the last.
      if (at + piece >= args.size()) intake->finish(part, text, call(), Clock::now());
      else ASSERT_EQ(intake->piece(part, text, Clock::now()), std::nullopt) << key;
    }
  }
};

// A JSON text that takes a while to parse: a list of `n` objects.
std::string big_args(size_t n) {
  std::string s = "{\"files\":[";
  for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string(R"({"path":"Notes/n)") + std::to_string(i) + R"(.md","contents":"é"})";
  return s + "]}";
}

TEST(CallIntake, RefusesACommandOutsideTheCapabilitySetFromTheHeadAlone) {
  Page page;
  const std::string key = "plugin:interdit|write";
  EXPECT_EQ(page.intake->admit_call(key, 10), "Command plugin:interdit|write not allowed by ACL");
  // Half a billion bytes are declared and the answer is still the capability refusal: the name is
  // judged before the length.
  EXPECT_EQ(page.intake->open(key, 1, 500'000'000, Clock::now()), "Command plugin:interdit|write not allowed by ACL");
  EXPECT_EQ(page.asked, (std::vector<std::string>{key, key})) << "decided before any size or piece";
  EXPECT_EQ(page.intake->transfers().open_count(), 0u);
  EXPECT_EQ(page.intake->waiting(), 0u) << "a refused call holds no place in line";
  EXPECT_EQ(page.intake->admit_piece(1, 1), transfer_refused(key)) << "its pieces are answered as refused";
  // A granted command over the bound is refused from its declared length, before any piece.
  EXPECT_EQ(page.intake->open("plugin:fs|write_text_file", 2, Limits{}.call_bytes + 1, Clock::now()),
            call_too_large("plugin:fs|write_text_file", Limits{}));
  // A whole call arrives as a single message, so it is held to the bound of a piece and gets that
  // refusal, not the one for a call.
  EXPECT_EQ(page.intake->admit_call("get", Limits{}.piece_units + 1), piece_too_large("get", Limits{}));
  EXPECT_TRUE(page.routed.empty());
}

TEST(CallIntake, RefusesANameHoldingAControlCharacterWhateverItStartsWith) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes. As plain C strings these names would end at the first one,
  // and "get_os_username" would be left as an ordinary name that tests nothing.
  for (const std::string& name : {"get_os_username\0evil"s, "plugin:path|join\0"s, "\0"s, "get\tname"s, "a\x7f"s}) {
    Page page;
    EXPECT_EQ(page.intake->admit_call(name, 2), control_in_name(name));
    EXPECT_EQ(page.intake->open(name, 1, 2, Clock::now()), control_in_name(name));
    EXPECT_TRUE(page.asked.empty()) << "refused before the capability check";
    EXPECT_EQ(page.intake->transfers().open_count(), 0u);
    EXPECT_EQ(page.intake->waiting(), 0u);
  }
  // The zero byte is shown escaped in the message, so the text handed back has no control
  // character in it.
  EXPECT_EQ(control_in_name("get\0x"s), "Le nom de commande \"get\\u0000x\" contient un caractère de contrôle : la commande est refusée.");
  Page page;
  EXPECT_EQ(page.intake->admit_call("get_os_username", 2), std::nullopt) << "an ordinary name";
  EXPECT_EQ(page.intake->admit_call("plugin:fs|read_text_file", 2), std::nullopt) << "an ordinary name";
}

TEST(CallIntake, OrderedCallsAreHandedOnInTheOrderOfTheirFirstMessagesWhileParsedOnWorkers) {
  Page page;
  // The first call has a hundred times the objects of the third, so the later arguments are likely
  // to be parsed first. The line has to hold their results back until the first is routed.
  const std::string big = big_args(200'000);     // parsed long after the calls behind it arrive
  const std::string medium = big_args(2'000);
  page.in_pieces(1, "write_text_files", big, 64 * 1024);
  page.whole("get_os_username", "{}");
  page.in_pieces(2, "write_text_file", medium, 4096);
  page.whole("libre_echo", R"({"v":1})");  // keeps no order: handed on at once
  page.whole("emit", R"({"e":"x"})");
  // Looked at before the main context is run by the test: libre_echo was routed during its own
  // call, while results from the workers still wait to be handed back.
  EXPECT_EQ(page.routed, (std::vector<std::string>{"libre_echo"}));
  ASSERT_TRUE(pump_until([&] { return page.routed.size() == 5 && page.answers.size() == 5; }));
  EXPECT_EQ(page.routed,
            (std::vector<std::string>{"libre_echo", "write_text_files", "get_os_username", "write_text_file", "emit"}));
  for (const auto& [ok, text] : page.answers) EXPECT_TRUE(ok) << text;
  // Index 1 is write_text_files: the answers come in routing order, and libre_echo took index 0.
  EXPECT_EQ(Json::parse(page.answers[1].second)["files"].size(), 200'000u) << "the arguments arrive whole";
  EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 0u) << "every byte is released once parsed";
}

TEST(CallIntake, ACallThatWillNotComeGivesItsPlaceUp) {
  struct Case {
    const char* what;
    std::function<void(Page&)> first;  // the call ahead, before "after" arrives
    std::function<void(Page&)> then;   // what makes it give up its place
    std::string answer;                // what its page gets as the call's answer, if anything
  };
  const Limits limits = small_limits();
  const auto open_with_a_piece = [](Page& p) {
    // Nothing is declared, so the call's bound is not met at the opening but later, by the bytes
    // that arrive.
    ASSERT_EQ(p.intake->open("write", 1, 0, Clock::now()), std::nullopt);
    ASSERT_EQ(p.intake->admit_piece(1, 8), std::nullopt);
    ASSERT_EQ(p.intake->piece(1, "[1,2,3,4", Clock::now()), std::nullopt);
  };
  // Only the first case gets an answer through its call, because it was complete and failed in the
  // parse. The others end before there is a call to answer: their refusal is the return value, or
  // there is none, and the page's only answer is that of "after".
  const std::vector<Case> cases = {
      {"not JSON", [](Page& p) { p.in_pieces(1, "write", "{\"a\":12345", 4); }, [](Page&) {}, not_json("write")},
      {"over the call's bound", open_with_a_piece,
       [&](Page& p) {
         // The opening piece and this one make 16 bytes, within the 20. The 5 that follow make 21.
         ASSERT_EQ(p.intake->piece(1, "12345678", Clock::now()), std::nullopt);
         EXPECT_EQ(p.intake->piece(1, "12345", Clock::now()), call_too_large("write", limits));
       },
       ""},
      {"a piece over its bound", open_with_a_piece,
       [&](Page& p) { EXPECT_EQ(p.intake->admit_piece(1, 9), piece_too_large("write", limits)); }, ""},
      {"stopped arriving", open_with_a_piece, [](Page& p) { p.intake->expire(Clock::now() + 11s); }, ""},
      {"given up by the page", open_with_a_piece, [](Page& p) { p.intake->abort(1); }, ""},
  };
  for (const auto& c : cases) {
    Page page(limits);
    c.first(page);
    page.whole("after", R"({"n":2})");
    // The main context has not been run since the calls were made, so even a parse that has
    // already failed on its worker has not given its place up yet.
    EXPECT_TRUE(page.routed.empty()) << c.what << ": the call ahead holds the line";
    c.then(page);
    ASSERT_TRUE(pump_until([&] { return page.answers.size() == (c.answer.empty() ? 1u : 2u); })) << c.what;
    EXPECT_EQ(page.routed, (std::vector<std::string>{"after"})) << c.what;
    if (!c.answer.empty()) {
      // The refusal comes first: the call ahead is answered before the line moves on to "after".
      EXPECT_EQ(page.answers.front(), std::make_pair(false, c.answer)) << c.what;
    }
    EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 0u) << c.what;
    EXPECT_EQ(page.intake->waiting(), 0u) << c.what;
  }
}

TEST(CallIntake, WholeCallsWaitingInLineCountAgainstThePagesBytes) {
  Limits limits = small_limits();
  // With pieces of 8 units a whole call of 14 bytes would be refused for its own size, and the
  // page's bound would not be reached.
  limits.piece_units = 64;
  limits.page_bytes = 24;
  Page page(limits);
  page.in_pieces(1, "write", "[1,2,3,4,5]", 4, 1);  // holds the line, 4 bytes
  page.whole("a", R"({"x":"123456"})");             // 14 bytes: 18 in flight
  // Handed over without the admit_call that whole makes, so the page's bound is met in call itself
  // (18 + 9 = 27) and the refusal has to come through the call's responder.
  page.intake->call(page.call("b"), R"({"x":"1"})");  // 9 more would pass 24
  ASSERT_TRUE(pump_until([&] { return page.answers.size() == 1; }));
  EXPECT_EQ(page.answers[0], std::make_pair(false, page_budget_exceeded("b", limits)));
  // Refusing "b" takes nothing from the others: the 4 bytes of the open transfer and the 14 of "a"
  // are still held.
  EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 18u);
  // The open transfer expires, which frees its 4 bytes and the head of the line, so "a" can go on.
  page.intake->expire(Clock::now() + 11s);
  ASSERT_TRUE(pump_until([&] { return page.routed.size() == 1; }));
  EXPECT_EQ(page.routed, (std::vector<std::string>{"a"}));
  EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 0u);
}

TEST(CallIntake, ResultsOfAPageThatWentAwayAreDropped) {
  // Kept apart from its intake's life: the Page must still be there to receive the answer after
  // the intake has gone.
  auto page = std::make_unique<Page>();
  page->in_pieces(1, "write_text_files", big_args(50'000), 64 * 1024);
  std::weak_ptr<CallIntake> gone = page->intake;
  page->intake.reset();  // the page reloads while the arguments are parsed
  // Checked straight after the reset: work under way must not own the intake, or a page that left
  // would be kept until its parse ended.
  EXPECT_TRUE(gone.expired());
  ASSERT_TRUE(pump_until([&] { return page->answers.size() == 1; }));
  EXPECT_TRUE(page->routed.empty());
  // The call is not routed, yet its page still gets one answer, a failure, so nothing there waits
  // for ever.
  EXPECT_EQ(page->answers[0], std::make_pair(false, std::string("La commande s'est terminée sans réponse.")));
}

TEST(CallIntake, LargeAnswersCountAgainstThePagesBytesUntilTaken) {
  Limits limits = small_limits();
  limits.answer_piece_bytes = 4;
  Page page(limits);
  auto held = page.intake->hold_answer(cut_answer("0123456789", 4), Clock::now());
  ASSERT_TRUE(held);
  EXPECT_EQ(held->pieces, 3u);
  EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 10u);
  // Held answers and arguments share one budget: 10 bytes are held already, and 10 + 21 = 31. The
  // refusal must leave the first answer whole, which the pieces read below confirm.
  EXPECT_FALSE(page.intake->hold_answer(cut_answer(std::string(21, 'x'), 4), Clock::now())) << "31 bytes would pass the page's 30";
  EXPECT_TRUE(page.intake->pending());
  std::string joined;
  // A missing piece shows up as a question mark in the joined text, so the comparison fails and
  // names the gap.
  for (size_t at = 0; at < 3; ++at) joined += page.intake->answer_piece(held->id, at, Clock::now()).value_or("?");
  EXPECT_EQ(joined, "0123456789");
  EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 0u);
  EXPECT_FALSE(page.intake->pending());
  auto dropped = page.intake->hold_answer(cut_answer("abcdefgh", 4), Clock::now());
  ASSERT_TRUE(dropped);
  // Returns 1 for one answer of 8 bytes: a count, where the expire of AnswerTable gives the bytes
  // freed.
  EXPECT_EQ(page.intake->expire(Clock::now() + 11s), 1u);
  EXPECT_EQ(page.intake->answer_piece(dropped->id, 0, Clock::now()), std::nullopt);
  EXPECT_EQ(page.intake->transfers().bytes_in_flight(), 0u);
}

TEST(CallIntake, ListAndTextAnswersAreCutBetweenTheirValuesPartsAndOtherAnswersAnywhere) {
  struct Case {
    const char* what;
    std::string reply;
    std::optional<std::string> rest;  // the reply without its value, when cut between items or inside a text
    bool text = false;
  };
  // Items that a naive cut at commas or brackets would split: both stand inside texts, next to
  // escaped quotes and nested lists. The list is left open here, and the case that uses it adds
  // the closing bracket.
  const std::string tricky = R"(["a,b]c","q\"uo,te\\",{"k":[1,{"x":"}"}]},[[],[2,3]],"été 😀",null,12.5e3,true)";
  // The last four replies have no value that can be cut out, so they are cut as plain text. In the
  // two cut short, an escaped quote or a stray opening one makes a text run to the end of the
  // reply, so the value has no end to find.
  const std::vector<Case> cases = {
      {"a list with its channels", R"({"ok":true,"value":)" + tricky + R"(],"channels":{"3":2}})",
       R"({"ok":true,"channels":{"3":2}})"},
      {"a list alone, an item longer than a piece", R"({"ok":true,"value":[")" + std::string(40, 'x') + R"(",1,2]})",
       R"({"ok":true})"},
      {"a text that reads like a list", R"({"ok":true,"value":"[1,2,3,4,5,6,7,8,9,10,11,12]"})", R"({"ok":true})", true},
      {"a text with escapes and wide characters at every place, and channels",
       R"({"ok":true,"value":"q\"uo\\te\n\u00e9\ud83d\ude00 été 😀 fin\u0001 é\"\"\"\"\t😀😀😀","channels":{"1":4}})",
       R"({"ok":true,"channels":{"1":4}})", true},
      {"a text cut short", R"({"ok":true,"value":"abcdefghijklmnopqrstuvwxyz\"})", std::nullopt},
      {"an object", R"({"ok":true,"value":{"a":[1,2,3,4,5,6,7,8,9,10]}})", std::nullopt},
      {"a refusal", R"({"ok":false,"error":"[pas, une, liste, du, tout]"})", std::nullopt},
      {"a list cut short", R"({"ok":true,"value":[1,2,3,4,5,6,7,8,9,10,"]})", std::nullopt},
  };
  for (const auto& c : cases) {
    Limits limits;
    limits.answer_piece_bytes = 16;
    Page page(limits);
    auto held = page.intake->hold_answer(cut_answer(c.reply, limits.answer_piece_bytes), Clock::now());
    ASSERT_TRUE(held) << c.what;
    EXPECT_EQ(held->rest, c.rest) << c.what;
    EXPECT_EQ(held->text_value, c.text) << c.what;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < held->pieces; ++at) pieces.push_back(page.intake->answer_piece(held->id, at, Clock::now()).value_or("?"));
    EXPECT_FALSE(page.intake->pending()) << c.what << ": the answer goes with its last piece";
    // Without a rest the pieces are the raw reply, and joining them must give it back byte for
    // byte.
    if (!c.rest) {
      std::string joined;
      for (const auto& p : pieces) joined += p;
      EXPECT_EQ(joined, c.reply) << c.what;
      continue;
    }
    Json whole = Json::parse(c.reply);
    if (c.text) {
      // Each piece is whole characters and escapes: read as a string on its own, and the strings joined
      // are the value.
      std::string joined;
      for (const auto& p : pieces) {
        // Parsing without exceptions gives a discarded value for bad text, so a piece cut inside
        // an escape fails the next check with its own text shown. The two halves of an escaped
        // emoji must stay together as well, since one alone does not parse.
        Json part = Json::parse("\"" + p + "\"", nullptr, false);
        ASSERT_TRUE(part.is_string()) << c.what << ": " << p;
        // A piece may pass the bound only when it cannot be made shorter: a single character, or
        // one that starts with an escape.
        EXPECT_TRUE(p.size() <= limits.answer_piece_bytes || g_utf8_strlen(p.c_str(), -1) == 1 || p[0] == '\\')
            << c.what << ": " << p;
        joined += part.get<std::string>();
      }
      EXPECT_EQ(joined, whole["value"].get<std::string>()) << c.what;
    } else {
      // Each piece is whole items: read as a list on its own, and the lists one after the other are the value.
      Json items = Json::array();
      for (const auto& p : pieces) {
        Json part = Json::parse("[" + p + "]", nullptr, false);
        ASSERT_FALSE(part.is_discarded()) << c.what << ": " << p;
        // One item longer than a piece travels alone: the text of 40 letters takes 42 characters
        // with its quotes, against a bound of 16.
        EXPECT_TRUE(p.size() <= limits.answer_piece_bytes || part.size() == 1) << c.what << ": " << p;
        for (auto& item : part) items.push_back(item);
      }
      EXPECT_EQ(items, whole["value"]) << c.what;
    }
    // What is left must equal the rest, compared as values, so channels and the ok flag have to
    // survive the removal.
    whole.erase("value");
    EXPECT_EQ(Json::parse(*c.rest), whole) << c.what;
    EXPECT_GT(pieces.size(), 1u) << c.what;
  }
}

// A text of empty objects takes some forty times its length once parsed: the call is refused once its
// value reaches the bound, not once it is whole, and the memory goes back. A text argument of the same
// length is taken, and so is a list of byte values (a PDF for save_pdf), which takes four to five times
// its text: the bound grows with the call's text past its floor.
TEST(CallIntake, ArgumentsOverTheirParsedBoundAreRefusedWhileBeingParsed) {
  Limits limits;
  limits.parsed_bytes = 32 * kMiB;
  const size_t text_bytes = 8 * kMiB;
  // Three characters for each further object: 8 MiB hold about 2.8 million of them, the costliest
  // of the three texts once parsed.
  std::string objects = "[{}";
  while (objects.size() + 4 < text_bytes) objects += ",{}";
  objects += "]";
  // The two brackets and two quotes are the 4 taken off, so this text is exactly 8 MiB.
  const std::string text = "[\"" + std::string(text_bytes - 4, 'x') + "\"]";
  // Bytes as a compressed PDF's are, spread over 0 to 255: about 3.6 characters each.
  std::string bytes = "[0";
  // 167 is odd, so any 256 successive values of i give each byte value once: the mix of one, two
  // and three digits is the same all along the list.
  for (unsigned i = 1; bytes.size() + 5 < text_bytes; ++i) bytes += "," + std::to_string((i * 167u) % 256u);
  bytes += "]";
  // The list of bytes needs some 32 to 40 MiB, which could pass the floor of 32 but stays under
  // these 48. The empty objects would need around 320.
  const size_t bound = parsed_bound(limits, text_bytes);
  EXPECT_EQ(bound, 48 * kMiB);
  struct Case {
    const char* what;
    const std::string* args;
    bool refused;
  };
  for (const Case& c : {Case{"empty objects", &objects, true}, Case{"one text", &text, false},
                        Case{"a list of bytes", &bytes, false}}) {
    Page page(limits);
    // Read after the Page and the three texts exist, so that neither they nor the intake count in
    // the growth measured below.
    const size_t before = heap::now;
    heap::reset_peak();
    page.in_pieces(1, "write", *c.args, 64 * 1024);
    ASSERT_TRUE(pump_until([&] { return page.answers.size() == 1; })) << c.what;
    if (c.refused) {
      // Compared apart: a value answered back would be megabytes of text in the report.
      EXPECT_FALSE(page.answers[0].first) << c.what << ": answered, not refused";
      if (!page.answers[0].first) {
        EXPECT_EQ(page.answers[0].second, parsed_too_large("write", parsed_bound(limits, c.args->size()))) << c.what;
      }
      EXPECT_TRUE(page.routed.empty()) << c.what;
      // The pieces themselves, the value up to its bound, the spare room of its growing list.
      EXPECT_LT(heap::peak - before, c.args->size() + parsed_bound(limits, c.args->size()) * 5 / 4) << c.what;
    } else {
      EXPECT_TRUE(page.answers[0].first) << c.what;
      EXPECT_EQ(page.routed, std::vector<std::string>{"write"}) << c.what;
    }
    // Waited for rather than checked at once, since the bytes need not be released by the time the
    // answer is there.
    EXPECT_TRUE(pump_until([&] { return page.intake->transfers().bytes_in_flight() == 0; })) << c.what;
    // The answers hold the arguments echoed back, megabytes of them, and would be counted as kept
    // memory. Clearing frees the texts, and shrinking gives up the list's own storage.
    page.answers.clear();
    page.answers.shrink_to_fit();
    // These are unsigned, so the smaller of the two is subtracted: when less is held than before,
    // the difference is 0 and does not wrap to a huge number.
    EXPECT_LT(heap::now - std::min<size_t>(before, heap::now), kMiB) << c.what << ": nothing is kept";
  }
  EXPECT_EQ(parsed_too_large("write", 32 * kMiB),
            "Les arguments de la commande write prendraient, une fois lus, plus de mémoire que permis (32 Mio) : la "
            "commande est refusée.");
}

}  // namespace
