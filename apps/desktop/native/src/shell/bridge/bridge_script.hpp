#pragma once
// The page's side of the command bridge, injected at document start into the local page's top frame.
#include <string>

namespace shell::bridge {

// Opens every answer the host gives a message (as the reply's error message): a character no error text of
// WebKit's starts with, so the page script tells the host's answers from WebKit's own failures.
inline constexpr char kAnswerMark[] = "\x1e";

// The script with this process's key and the size of one piece (UTF-16 units) written in.
std::string page_script(const std::string& key, size_t piece_units, const std::string& global, const std::string& handler);

}  // namespace shell::bridge
