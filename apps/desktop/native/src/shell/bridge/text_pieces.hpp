#pragma once
// A reply whose value is a long text, cut inside its JSON string: each piece is whole characters and whole
// escapes, so the page reads each one as a string of its own, one per task, and joins them. Parsing the
// whole reply of a 50 MB file at once holds the page's main thread for more than a second. Pure text
// work; no I/O.
#include <optional>
#include <string>

#include "shell/bridge/value_pieces.hpp"

namespace shell::bridge {

// For a reply {"ok":true,"value":"..."...}: the inside of the string's quotes in pieces of at most
// `piece_bytes` (at least one character or escape each). Anything else (another value, a string cut
// short) is not cut.
std::optional<ValuePieces> text_pieces(const std::string& reply, size_t piece_bytes);

}  // namespace shell::bridge
