#pragma once
// UTF-8 checks and repair for text that comes from outside the program (process arguments, file
// contents and names, a child's output) before it reaches the page as JSON. No GTK: the file commands'
// core and the app's own commands use it without the shell.
#include <string>
#include <string_view>

namespace shell {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal
// ill-formed subpart), so that any byte string becomes usable text.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell
