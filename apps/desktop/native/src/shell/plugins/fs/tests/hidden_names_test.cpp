/*
 * Checks the hidden names used for temporary and set-aside files: how they are built within the
 * length limit, how they are recognised again, and what visible name a recovered file gets. The
 * builders and classify_leftover() must agree, so the first test feeds every name it builds back
 * to the classifier. The second gives it names written by hand, mostly near misses that must be
 * left alone.
 */
#include <gtest/gtest.h>

#include "shell/plugins/fs/hidden_names.hpp"
#include "shell/text/utf8.hpp"

namespace shell::fs {
namespace {

// A note name of exactly `bytes` bytes ending in ".md", made of two-byte letters where it can be.
std::string name_of_bytes(size_t bytes) {
  // 3 is the length of ".md" and 2 that of "é" in UTF-8; an "x" fills an odd byte. For 234 bytes
  // that is 115 "é", one "x" and ".md".
  std::string name;
  while (name.size() + 3 + 2 <= bytes) name += "é";
  while (name.size() + 3 < bytes) name += "x";
  return name + ".md";
}

// The cases sit on both sides of the limit. A named temporary adds 1 + 12 + 8 bytes (dot,
// ".tolvar-tmp-", digits), so 234 gives 255 and 235 is too long; ".tolvar-rm-" is one byte
// shorter, so a set-aside name still fits at 235 and not at 236. The named form carries the low 32
// bits of the random number, the bounded one all 64.
TEST(HiddenNames, TheNamedFormWhenItFitsElseTheBoundedOne) {
  const uint64_t random = 0x0123456789abcdefULL;
  struct Case {
    size_t name_bytes;
    bool temp_named;
    bool aside_named;
  } cases[] = {
      {4, true, true}, {234, true, true}, {235, false, true}, {236, false, false}, {250, false, false},
      {255, false, false},
  };
  for (const auto& c : cases) {
    const std::string name = name_of_bytes(c.name_bytes);
    ASSERT_EQ(c.name_bytes, name.size());
    const std::string temp = temp_name(name, random);
    const std::string aside = aside_name(name, random);
    EXPECT_EQ(c.temp_named ? "." + name + ".tolvar-tmp-89abcdef" : ".tolvar-0123456789abcdef.tmp", temp) << c.name_bytes;
    EXPECT_EQ(c.aside_named ? "." + name + ".tolvar-rm-89abcdef" : ".tolvar-0123456789abcdef.rm", aside) << c.name_bytes;
    EXPECT_LE(temp.size(), kMaxNameBytes);
    EXPECT_LE(aside.size(), kMaxNameBytes);
    // Each is recognised as what it is, a named aside with the name it had.
    ASSERT_TRUE(classify_leftover(temp));
    EXPECT_EQ(Leftover::Kind::Temp, classify_leftover(temp)->kind);
    ASSERT_TRUE(classify_leftover(aside));
    EXPECT_EQ(c.aside_named ? Leftover::Kind::Aside : Leftover::Kind::UnnamedAside, classify_leftover(aside)->kind);
    // The bounded form no longer holds the file's name, so its 16 digits stand in for it.
    EXPECT_EQ(c.aside_named ? name : "0123456789abcdef", classify_leftover(aside)->original);
  }
}

// The last suffix decides: a set-aside name that itself got a temporary suffix is a Temp.
TEST(HiddenNames, OnlyTheExactFormsAreLeftovers) {
  using K = Leftover::Kind;
  struct Case {
    const char* name;
    std::optional<K> kind;
    const char* original;
  } cases[] = {
      {".Idée.md.tolvar-tmp-0a1b2c3d", K::Temp, ""},
      {".Idée.md.tolvar-rm-0a1b2c3d", K::Aside, "Idée.md"},
      {".a.tolvar-rm-00000000.tolvar-tmp-ffffffff", K::Temp, ""},
      {".tolvar-0123456789abcdef.tmp", K::Temp, ""},
      {".tolvar-0123456789abcdef.rm", K::UnnamedAside, "0123456789abcdef"},
      // Other programs' temporary files in the plain forms: theirs, never ours.
      {".x.tmp-12345678", std::nullopt, ""},
      {".Idée.md.tmp-0a1b2c3d", std::nullopt, ""},
      {".Idée.md.rm-0a1b2c3d", std::nullopt, ""},
      {".tn-0123456789abcdef.tmp", std::nullopt, ""},
      {".tn-0123456789abcdef.rm", std::nullopt, ""},
      // A user's own hidden files, and near misses.
      {".hidden.md", std::nullopt, ""},
      {".bashrc", std::nullopt, ""},
      {"Idée.md.tolvar-tmp-0a1b2c3d", std::nullopt, ""},   // not hidden
      {".Idée.md.tolvar-tmp-0A1B2C3D", std::nullopt, ""},  // upper case: never ours
      {".Idée.md.tolvar-tmp-0a1b2c3", std::nullopt, ""},   // seven digits
      {".Idée.md.tolvar-tmp-0a1b2c3d4", std::nullopt, ""}, // nine
      {".Idée.md.tolvar-rm-0a1b2c3g", std::nullopt, ""},
      {"..tolvar-tmp-0a1b2c3d", std::nullopt, ""},         // no name at all
      {"....tolvar-rm-0a1b2c3d", std::nullopt, ""},        // "..": never a file's name
      {".tolvar-0123456789abcde.tmp", std::nullopt, ""},
      {".tolvar-0123456789abcdef.tmp.md", std::nullopt, ""},
      {".tolvar-0123456789ABCDEF.rm", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = classify_leftover(c.name);
    ASSERT_EQ(c.kind.has_value(), got.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(*c.kind, got->kind) << c.name;
    // A Temp's original is not compared; the empty strings in the table are mere fillers.
    if (got->kind != K::Temp) {
      EXPECT_EQ(c.original, got->original) << c.name;
    }
  }
}

TEST(HiddenNames, RecoveredNamesAreVisibleAndFitWithWholeCharacters) {
  using K = Leftover::Kind;
  struct Case {
    Leftover leftover;
    int attempt;
    std::string expected;
  } cases[] = {
      {{K::Aside, "Idée.md"}, 1, "Idée (récupéré).md"},
      {{K::Aside, "Idée.md"}, 2, "Idée (récupéré 2).md"},
      {{K::Aside, "photo.png"}, 1, "photo (récupéré).png"},
      {{K::Aside, "LISEZMOI"}, 1, "LISEZMOI (récupéré)"},
      {{K::UnnamedAside, "0123456789abcdef"}, 1, "Fichier récupéré 0123456789abcdef.md"},
      {{K::UnnamedAside, "0123456789abcdef"}, 3, "Fichier récupéré 0123456789abcdef (3).md"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, recovered_name(c.leftover, c.attempt)) << c.leftover.original;

  // " (récupéré)" takes 14 bytes, so even the 250-byte name would reach 264 and has to be cut. The
  // run of lengths has both odd and even ones, and the added text with its extension must survive
  // whole.
  for (size_t bytes = 250; bytes <= 255; ++bytes) {
    for (int attempt : {1, 2, 999}) {
      const std::string name = recovered_name({K::Aside, name_of_bytes(bytes)}, attempt);
      EXPECT_LE(name.size(), kMaxNameBytes) << bytes;
      EXPECT_TRUE(is_valid_utf8(name)) << bytes;
      EXPECT_TRUE(name.ends_with(attempt == 1 ? " (récupéré).md" : " (récupéré " + std::to_string(attempt) + ").md"));
    }
  }
  // "abé" is 4 bytes; a limit of 3 falls inside "é", which is dropped whole rather than split.
  EXPECT_EQ("ab", cut_utf8("abé", 3));
  EXPECT_EQ("abé", cut_utf8("abé", 4));
}

}  // namespace
}  // namespace shell::fs
