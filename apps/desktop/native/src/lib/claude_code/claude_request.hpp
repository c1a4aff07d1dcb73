#pragma once
// What the Claude Code tool is started with: which programs to try, its argument vector and the text written
// to its standard input. Every piece stays a separate argument; nothing here is ever parsed by a shell.
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::claude_code {

// The trimmed `bin` alone, or, when it is blank, the default names resolved through the PATH.
std::vector<std::string> claude_candidates(std::string_view bin);

// The tool's arguments after the program: one plain-text answer, with every file, shell, web and
// sub-task tool disallowed; "--model <model>" only when the trimmed model is not blank.
std::vector<std::string> claude_arguments(std::string_view model);

// The system text unchanged, a "---" separator line between blank lines, then the prompt; the prompt alone
// when the system text is blank.
std::string claude_stdin_text(std::string_view system, std::string_view prompt);

// Without leading and trailing ASCII white space.
std::string_view trim(std::string_view s);

}  // namespace tolvar::claude_code
