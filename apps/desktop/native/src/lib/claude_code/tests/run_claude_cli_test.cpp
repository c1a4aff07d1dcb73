#include "run_claude_cli.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "fake_cli.hpp"

namespace tolvar::claude_code {
namespace {

using testing::FakeCliDir;
using testing::run_cli;

const std::string kNotInstalledEnd =
    "). Installez-le (npm i -g @anthropic-ai/claude-code) ou indiquez son chemin complet dans Réglages → "
    "Intelligence artificielle.";

// Prints each argument between brackets on one line, then echoes its standard input.
constexpr const char* kEchoArgsAndInput = R"(for a in "$@"; do printf '[%s]' "$a"; done; printf '\n'; cat)";

TEST(RunClaudeCli, PassesEachArgumentAsItIsAndTheRequestOnStandardInput) {
  FakeCliDir dir;
  const std::string bin = dir.script("claude", kEchoArgsAndInput);
  const std::string base =
      "[-p][--output-format][text][--disallowedTools][Bash,Edit,Write,Read,Glob,Grep,WebFetch,WebSearch,"
      "NotebookEdit,Task]";
  struct Case {
    std::string model, system, prompt, expected;
  } cases[] = {
      {"", "", "Bonjour", base + "\nBonjour"},
      {"  ", "   ", "Bonjour", base + "\nBonjour"},
      {" opus ", "Sois bref.", "Résume $(id) `ls` ; « ça »", base + "[--model][opus]\nSois bref.\n\n---\n\nRésume $(id) `ls` ; « ça »"},
      {"--help me", "", "", base + "[--model][--help me]\n"},
  };
  for (const auto& c : cases) {
    auto run = run_cli({bin}, c.model, c.system, c.prompt);
    EXPECT_EQ(run.error, std::nullopt) << c.prompt;
    EXPECT_EQ(run.joined(), c.expected) << c.prompt;
  }
}

TEST(RunClaudeCli, ForwardsOutputWhileTheToolIsStillWriting) {
  FakeCliDir dir;
  // Each piece waits until the test has received the previous one, so the pieces can only arrive one by
  // one, in order, while the tool runs.
  const std::string bin = dir.script("claude", R"sh(d="$(dirname "$0")"
for w in un deux trois; do
  printf '%s ' "$w"
  while [ ! -e "$d/got-$w" ]; do sleep 0.01; done
done)sh");
  std::vector<std::string> chunks;
  auto error = run_claude_cli({bin}, "", "", "", [&](std::string text) {
    chunks.push_back(text);
    dir.file("got-" + text.substr(0, text.size() - 1), "");
  });
  EXPECT_EQ(error, std::nullopt);
  EXPECT_EQ(chunks, (std::vector<std::string>{"un ", "deux ", "trois "}));
}

TEST(RunClaudeCli, ACharacterAcrossTheReadSizeArrivesWholeInTheNextChunk) {
  FakeCliDir dir;
  // 4094 bytes, then the euro sign's three bytes straddle the 4096-byte read.
  const std::string text = std::string(4094, 'a') + "\xE2\x82\xAC fin";
  dir.file("answer.txt", text);
  const std::string bin = dir.script("claude", "cat \"$(dirname \"$0\")/answer.txt\"");
  auto run = run_cli({bin});
  EXPECT_EQ(run.error, std::nullopt);
  ASSERT_EQ(run.chunks.size(), 2u);
  EXPECT_EQ(run.chunks[0], std::string(4094, 'a'));
  EXPECT_EQ(run.chunks[1], "\xE2\x82\xAC fin");
}

TEST(RunClaudeCli, ExitCodeAndStandardErrorDecideTheOutcome) {
  FakeCliDir dir;
  struct Case {
    const char* body;
    std::optional<std::string> error;
    std::string output;
  } cases[] = {
      {"exit 1", "Claude Code s'est arrêté (code 1).", ""},
      {"printf '   Modèle inconnu : x\\n' >&2; exit 2", "Modèle inconnu : x", ""},
      {"printf 'attention\\n' >&2; printf 'réponse'; exit 0", std::nullopt, "réponse"},
      {"printf 'partiel'; printf ' \\n\\t' >&2; exit 255", "Claude Code s'est arrêté (code 255).", "partiel"},
      // Standard error that is not UTF-8 counts as blank.
      {"printf 'mauvais \\377\\n' >&2; exit 3", "Claude Code s'est arrêté (code 3).", ""},
      {"kill -TERM $$", "Claude Code s'est arrêté (code 143).", ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    auto run = run_cli({dir.script("claude" + std::to_string(i++), c.body)});
    EXPECT_EQ(run.error, c.error) << c.body;
    EXPECT_EQ(run.joined(), c.output) << c.body;
  }
}

TEST(RunClaudeCli, AProgramThatDoesNotStartIsNamedInTheNotInstalledMessage) {
  FakeCliDir dir;
  const std::string plain = dir.script("not-executable", "echo non", false);
  // Executable text without "#!": refused, never handed to /bin/sh to interpret.
  const std::string no_shebang = dir.file("no-shebang", "touch \"$HOME/tolvar-ran\"\n");
  chmod(no_shebang.c_str(), 0755);
  struct Case {
    std::vector<std::string> candidates;
    std::string failure;
  } cases[] = {
      {{"/nonexistent/tolvar/claude"}, "« /nonexistent/tolvar/claude » : No such file or directory"},
      {{plain}, "« " + plain + " » : Permission denied"},
      {{no_shebang}, "« " + no_shebang + " » : Exec format error"},
      // The last candidate tried is the one named.
      {{"/nonexistent/a", "/nonexistent/b"}, "« /nonexistent/b » : No such file or directory"},
  };
  for (const auto& c : cases) {
    auto run = run_cli(c.candidates);
    EXPECT_EQ(run.error, "Claude Code n'est pas installé ou absent du PATH (" + c.failure + kNotInstalledEnd);
    EXPECT_TRUE(run.chunks.empty());
  }
}

// Runs `fn` with PATH set to `path` (posix_spawnp reads it at each start).
template <class F>
void with_path(const std::string& path, F fn) {
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", path.c_str(), 1);
  fn();
  setenv("PATH", saved.c_str(), 1);
}

TEST(RunClaudeCli, DefaultNamesAreLookedUpInThePath) {
  FakeCliDir empty, installed;
  installed.script("claude", "printf 'trouvé : %s' \"${0##*/}\"");  // builtins only: PATH holds no tools
  with_path(empty.path(), [] {
    auto run = run_cli({"claude.cmd", "claude.exe", "claude"});
    EXPECT_EQ(run.error,
              "Claude Code n'est pas installé ou absent du PATH (« claude » : No such file or directory" + kNotInstalledEnd);
  });
  FakeCliDir refused;
  refused.script("claude", "printf 'pas moi'", false);
  // A folder whose "claude" may not be run is passed over, as the shells' search does.
  with_path(empty.path() + ":" + refused.path() + ":" + installed.path(), [] {
    auto run = run_cli({"claude.cmd", "claude.exe", "claude"});
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_EQ(run.joined(), "trouvé : claude");
  });
  with_path(refused.path() + ":" + empty.path(), [] {
    auto run = run_cli({"claude"});
    EXPECT_EQ(run.error,
              "Claude Code n'est pas installé ou absent du PATH (« claude » : Permission denied" + kNotInstalledEnd);
  });
}

TEST(RunClaudeCli, LargeInputAndChattyStandardErrorNeverDeadlock) {
  FakeCliDir dir;
  const std::string prompt(1 << 20, 'p');  // far beyond a pipe's buffer
  // Fills standard error well past a pipe's buffer before reading any input, then echoes the input.
  const std::string noisy = "head -c 300000 /dev/zero | tr '\\0' 'e' >&2; cat; exit $1";
  auto ok = run_cli({dir.script("noisy0", "set -- 0; " + noisy)}, "", "", prompt);
  EXPECT_EQ(ok.error, std::nullopt);
  EXPECT_EQ(ok.joined(), prompt);
  // The error text keeps only the start of a huge standard error.
  auto failed = run_cli({dir.script("noisy4", "set -- 4; " + noisy)}, "", "", prompt);
  EXPECT_EQ(failed.error, std::string(kStderrKept, 'e'));
}

TEST(RunClaudeCli, AToolThatIgnoresItsInputStillAnswers) {
  FakeCliDir dir;
  // Writing the rest of the request to a tool that has gone must not end this program (SIGPIPE).
  auto run = run_cli({dir.script("claude", "exec 0<&-; printf 'sans lire'")}, "", "", std::string(1 << 20, 'x'));
  EXPECT_EQ(run.error, std::nullopt);
  EXPECT_EQ(run.joined(), "sans lire");
}

TEST(RunClaudeCli, ConcurrentCallsDoNotHoldEachOthersPipes) {
  FakeCliDir dir;
  // A's input is still being written when B starts; had B inherited A's pipe ends, A's `cat` would see the
  // end of its input, and A the end of its output, only when B exits.
  const std::string a = dir.script("a", "sleep 0.3; cat");
  const std::string b = dir.script("b", "sleep 3");
  std::atomic<bool> b_done{false};
  bool b_done_when_a_ended = true;
  std::string a_output;
  std::thread ta([&] {
    auto run = run_cli({a}, "", "", std::string(200000, 'a'));
    b_done_when_a_ended = b_done.load();
    a_output = run.joined();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread tb([&] {
    run_cli({b});
    b_done = true;
  });
  ta.join();
  tb.join();
  EXPECT_FALSE(b_done_when_a_ended);
  EXPECT_EQ(a_output, std::string(200000, 'a'));
}

}  // namespace
}  // namespace tolvar::claude_code
