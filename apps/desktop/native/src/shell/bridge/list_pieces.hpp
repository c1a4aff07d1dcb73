#pragma once
// A reply whose value is a long list, cut between its items: the page parses each piece on its own as it
// comes, so no single JSON.parse of megabytes holds its main thread (100,000 write results are 5 MB of
// text, some 70 ms of parsing in one go on a busy machine). Pure text work; no I/O.
#include <optional>
#include <string>

#include "shell/bridge/value_pieces.hpp"

namespace shell::bridge {

// For a reply {"ok":true,"value":[...]...}: its items in pieces of at most `piece_bytes`, except an item
// longer than that, which is a piece of its own; each piece whole items with the commas between them,
// none at either end. Anything else (another value, text that is not one whole list) is not cut.
std::optional<ValuePieces> list_pieces(const std::string& reply, size_t piece_bytes);

}  // namespace shell::bridge
