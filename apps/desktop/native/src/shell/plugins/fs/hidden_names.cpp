#include "hidden_names.hpp"

#include <cstdio>

namespace shell::fs {

namespace {

// "tolvar" in every form: other programs' ".<name>.tmp-<hex>" files look like the plain forms, and are theirs.
constexpr std::string_view kTempMark = ".tolvar-tmp-";
constexpr std::string_view kAsideMark = ".tolvar-rm-";
constexpr std::string_view kUnnamedPrefix = ".tolvar-";

std::string hex(uint64_t value, int digits) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%0*llx", digits, static_cast<unsigned long long>(value));
  return std::string(buf, static_cast<size_t>(digits));
}

bool is_lower_hex(std::string_view s, size_t digits) {
  if (s.size() != digits) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ".<name><mark><8 hex>" when it fits, else ".tn-<16 hex><bounded_ext>".
std::string hidden(std::string_view name, std::string_view mark, std::string_view bounded_ext, uint64_t random) {
  std::string named = "." + std::string(name) + std::string(mark) + hex(random & 0xffffffffu, 8);
  if (named.size() <= kMaxNameBytes) return named;
  return std::string(kUnnamedPrefix) + hex(random, 16) + std::string(bounded_ext);
}

// The named form's original, when `name` is ".<original><mark><8 hex>".
std::optional<std::string> named_original(std::string_view name, std::string_view mark) {
  const size_t tail = mark.size() + 8;
  if (name.size() < 1 + 1 + tail || name[0] != '.') return std::nullopt;
  std::string_view end = name.substr(name.size() - tail);
  if (end.substr(0, mark.size()) != mark || !is_lower_hex(end.substr(mark.size()), 8)) return std::nullopt;
  std::string original(name.substr(1, name.size() - 1 - tail));
  // No file was ever named so: these name the folder itself and its parent.
  if (original == "." || original == "..") return std::nullopt;
  return original;
}

}  // namespace

std::string temp_name(std::string_view name, uint64_t random) { return hidden(name, kTempMark, ".tmp", random); }

std::string aside_name(std::string_view name, uint64_t random) { return hidden(name, kAsideMark, ".rm", random); }

std::optional<Leftover> classify_leftover(std::string_view name) {
  if (name.substr(0, kUnnamedPrefix.size()) == kUnnamedPrefix) {
    std::string_view rest = name.substr(kUnnamedPrefix.size());
    if (rest.size() == 16 + 4 && rest.substr(16) == ".tmp" && is_lower_hex(rest.substr(0, 16), 16))
      return Leftover{Leftover::Kind::Temp, {}};
    if (rest.size() == 16 + 3 && rest.substr(16) == ".rm" && is_lower_hex(rest.substr(0, 16), 16))
      return Leftover{Leftover::Kind::UnnamedAside, std::string(rest.substr(0, 16))};
  }
  if (named_original(name, kTempMark)) return Leftover{Leftover::Kind::Temp, {}};
  if (auto original = named_original(name, kAsideMark)) return Leftover{Leftover::Kind::Aside, std::move(*original)};
  return std::nullopt;
}

std::string cut_utf8(std::string_view stem, size_t max_bytes) {
  if (stem.size() <= max_bytes) return std::string(stem);
  size_t end = max_bytes;
  // Back over continuation bytes, so the cut falls before a sequence's first byte.
  while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
  return std::string(stem.substr(0, end));
}

std::string recovered_name(const Leftover& leftover, int attempt) {
  std::string stem;
  std::string ext;
  std::string mark;
  if (leftover.kind == Leftover::Kind::UnnamedAside) {
    stem = "Fichier récupéré " + leftover.original;
    ext = ".md";
    if (attempt > 1) mark = " (" + std::to_string(attempt) + ")";
  } else {
    const std::string& name = leftover.original;
    const size_t dot = name.rfind('.');
    // An "extension" too long to keep beside the mark is part of the stem, shortened with it.
    const bool has_ext = dot != std::string::npos && dot > 0 && name.size() - dot + 32 <= kMaxNameBytes;
    stem = has_ext ? name.substr(0, dot) : name;
    ext = has_ext ? name.substr(dot) : "";
    mark = attempt > 1 ? " (récupéré " + std::to_string(attempt) + ")" : " (récupéré)";
  }
  const size_t room = kMaxNameBytes - std::min(kMaxNameBytes, mark.size() + ext.size());
  return cut_utf8(stem, room) + mark + ext;
}

}  // namespace shell::fs
