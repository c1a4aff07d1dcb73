/*
 * Completes a path or URL by comparing text alone; the disk is not consulted.
 */
#include "file_extension.hpp"

#include <algorithm>
#include <cctype>

namespace shell::dialog {

std::string with_extension(const std::string& path, const std::string& extension) {
  if (extension.empty()) return path;
  const size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string suffix = "." + extension;
  if (base.empty()) return path;
  // Taken as unsigned char because tolower is undefined for negative values, which UTF-8 bytes can
  // be.
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  // Strictly longer: ".pdf" alone, 4 against 4, still becomes ".pdf.pdf", and the subtraction
  // stays inside the string.
  if (base.size() > suffix.size() &&
      std::equal(suffix.begin(), suffix.end(), base.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                 [&](char a, char b) { return lower(a) == lower(b); }))
    return path;
  return path + suffix;
}

}  // namespace shell::dialog
