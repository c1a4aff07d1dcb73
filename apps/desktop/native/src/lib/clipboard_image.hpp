#pragma once
// read_clipboard_image: the image on the system clipboard as a PNG data URL ("data:image/png;base64,…"),
// or null when the clipboard holds no image. The web engine hands the page only the clipboard's text and
// addresses, so a pasted screenshot reaches the page through this command.
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace tolvar {

// Past this many bytes of PNG a clipboard image is refused (the page scales images down anyway).
inline constexpr std::size_t kMaxClipboardImageBytes = 64u * 1024u * 1024u;
inline constexpr const char* kClipboardImageTooLarge = "L'image du presse-papiers est trop lourde pour être collée.";

// "data:image/png;base64," followed by the bytes in base64.
std::string png_data_url(std::string_view png);

// Asks the clipboard on the main thread and answers without holding it while the owner replies.
void read_clipboard_image(shell::Invocation& call);

}  // namespace tolvar
