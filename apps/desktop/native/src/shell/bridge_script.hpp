#pragma once
// The page's side of the command bridge, injected at document start into the local page's top frame.
#include <string>

namespace shell::bridge {

// The script with this process's key and the size of one piece (UTF-16 units) written in.
std::string page_script(const std::string& key, size_t piece_units, const std::string& global, const std::string& handler);

}  // namespace shell::bridge
