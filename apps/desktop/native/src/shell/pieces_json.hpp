#pragma once
// JSON text that arrived in pieces, parsed as one text without joining them first: a call of 190 MB would
// otherwise be held twice while it is joined.
#include <string>
#include <vector>

#include "shell/invocation.hpp"

namespace shell::bridge {

// Throws Json::parse_error when the joined text is not one JSON value.
Json parse_pieces(const std::vector<std::string>& pieces);

}  // namespace shell::bridge
