/*
 * Table tests for the pure helpers that prepare a run: program names, arguments and standard
 * input. No process is started.
 */
#include "claude_request.hpp"

#include <gtest/gtest.h>

namespace tolvar::claude_code {
namespace {

using Strings = std::vector<std::string>;

TEST(ClaudeRequest, CandidatesAreTheTrimmedPathAloneOrTheDefaultNamesInOrder) {
  const Strings defaults = {"claude.cmd", "claude.exe", "claude"};
  // Blank values fall back to the defaults; anything else gives a single entry, with inner spaces
  // kept and outer ones removed.
  struct Case {
    std::string bin;
    Strings expected;
  } cases[] = {
      {"", defaults},
      {"   \t ", defaults},
      {"  /opt/claude code/bin/claude \n", {"/opt/claude code/bin/claude"}},
      {"claude-beta", {"claude-beta"}},
      // A value that looks like a command line stays one program name; nothing splits or expands it.
      {"claude; rm -rf ~", {"claude; rm -rf ~"}},
  };
  for (const auto& c : cases) EXPECT_EQ(claude_candidates(c.bin), c.expected) << "bin=[" << c.bin << "]";
}

// Compares the complete vector, so a tool missing from the disallowed list or a changed order
// fails. A blank model must add nothing, not a "--model" without a value.
TEST(ClaudeRequest, ArgumentsAskForOnePlainTextAnswerWithEveryToolDisallowed) {
  const Strings base = {"-p", "--output-format", "text", "--disallowedTools",
                        "Bash,Edit,Write,Read,Glob,Grep,WebFetch,WebSearch,NotebookEdit,Task"};
  Strings with_model = base;
  with_model.insert(with_model.end(), {"--model", "claude-sonnet-4-5"});
  EXPECT_EQ(claude_arguments(""), base);
  EXPECT_EQ(claude_arguments("  \n"), base);
  EXPECT_EQ(claude_arguments(" claude-sonnet-4-5\t"), with_model);
}

TEST(ClaudeRequest, StandardInputJoinsTheSystemTextUnchangedAndThePrompt) {
  struct Case {
    // In the last case the system text's own line break stays in front of the separator, giving
    // three in a row, and an empty prompt still leaves the separator in place.
    std::string system, prompt, expected;
  } cases[] = {
      {"", "Résume.", "Résume."},
      {"  \n ", "Résume.", "Résume."},
      {"Tu es concis.", "Résume.", "Tu es concis.\n\n---\n\nRésume."},
      {"  Sois bref.\n", "", "  Sois bref.\n\n\n---\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(claude_stdin_text(c.system, c.prompt), c.expected) << c.system;
}

}  // namespace
}  // namespace tolvar::claude_code
