/*
 * Pure text helpers that turn the page's settings and request into program names, arguments and
 * standard input.
 */
#include "claude_request.hpp"

namespace tolvar::claude_code {

std::string_view trim(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  size_t b = s.find_first_not_of(ws);
  // Blank input must leave here: substr() with npos as its start would throw.
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::vector<std::string> claude_candidates(std::string_view bin) {
  std::string_view b = trim(bin);
  if (!b.empty()) return {std::string(b)};
  // Order matters: run_claude_cli keeps the first name that starts.
  return {"claude.cmd", "claude.exe", "claude"};
}

std::vector<std::string> claude_arguments(std::string_view model) {
  std::vector<std::string> args = {"-p", "--output-format", "text", "--disallowedTools",
                                   "Bash,Edit,Write,Read,Glob,Grep,WebFetch,WebSearch,NotebookEdit,Task"};
  std::string_view m = trim(model);
  if (!m.empty()) {
    args.emplace_back("--model");
    args.emplace_back(m);
  }
  return args;
}

std::string claude_stdin_text(std::string_view system, std::string_view prompt) {
  std::string text;
  // Trimming only decides whether the system text counts as blank; the text is appended untrimmed.
  if (!trim(system).empty()) {
    // 7 is the length of the separator: two line breaks, three dashes, two line breaks.
    text.reserve(system.size() + 7 + prompt.size());
    text += system;
    text += "\n\n---\n\n";
  }
  text += prompt;
  return text;
}

}  // namespace tolvar::claude_code
