#pragma once
// The extension a save dialog adds to a name typed without it ("rapport" saved as "rapport.pdf").
#include <string>

namespace shell::dialog {

// `path` (a file path or a URL) with "." + `extension` appended, unless its last part already ends with
// it (in any case) or is empty; unchanged when `extension` is empty.
std::string with_extension(const std::string& path, const std::string& extension);

}  // namespace shell::dialog
