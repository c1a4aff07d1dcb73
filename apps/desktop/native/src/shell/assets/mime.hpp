#pragma once
#include <string_view>

namespace shell::assets {
// The content type sent for a file of the page, from its extension ("application/octet-stream" otherwise).
std::string_view mime_type(std::string_view path);
}  // namespace shell::assets
