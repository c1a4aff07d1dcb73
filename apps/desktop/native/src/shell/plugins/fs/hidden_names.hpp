#pragma once
// The hidden names the plug-in's atomic steps give files for a moment: a temporary file being written
// (".<name>.tolvar-tmp-XXXXXXXX") and a file set aside by a removal (".<name>.tolvar-rm-XXXXXXXX"). A name too
// long for that form (a directory entry holds 255 bytes) gets a bounded one (".tolvar-<16 hex>.tmp",
// ".tolvar-<16 hex>.rm"), which loses the original name but always fits. Every form carries the program's
// mark: the sweep touches only these, never another program's ".<name>.tmp-<hex>". Pure: no disk access, so
// the leftover sweep's decisions are testable alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell::fs {

inline constexpr size_t kMaxNameBytes = 255;

// `random` gives the suffix: its low 32 bits for the named form, all 64 for the bounded one.
std::string temp_name(std::string_view name, uint64_t random);
std::string aside_name(std::string_view name, uint64_t random);

struct Leftover {
  enum class Kind { Temp, Aside, UnnamedAside };
  Kind kind;
  std::string original;  // Aside: the name the file had; UnnamedAside: the 16 hex digits
};

// What a directory entry's name says it is; nullopt for every other name (a user's own hidden files among
// them): only the exact forms above match.
std::optional<Leftover> classify_leftover(std::string_view name);

// The visible names a recovered file may take, in the order to try (attempt 1, 2, ...), each within 255 bytes
// (the stem shortened at a character boundary): "<stem> (récupéré).md", "<stem> (récupéré 2).md", ... for a
// set-aside "<stem>.md"; "Fichier récupéré <hex>.md", then "Fichier récupéré <hex> (2).md", ... for an unnamed
// one.
std::string recovered_name(const Leftover& leftover, int attempt);

// `stem` cut to at most `max_bytes` without splitting a UTF-8 sequence.
std::string cut_utf8(std::string_view stem, size_t max_bytes);

}  // namespace shell::fs
