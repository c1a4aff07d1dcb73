// The asset table: what the build embeds is what the window is served, byte for byte.
#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "shell/assets/mime.hpp"
#include "shell/assets/resolve.hpp"
#include "shell/assets/table.hpp"

const shell::Assets& fixture_assets();
const shell::Assets& tolvar_assets();

namespace fs = std::filesystem;

namespace {

// Keys take the table's form, a leading slash and forward slashes: root/assets/app.js becomes
// "/assets/app.js". The map keeps them sorted, which the comparison of key lists below relies on.
std::map<std::string, std::string> read_tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    out["/" + fs::relative(e.path(), root).generic_string()] = s.str();
  }
  return out;
}

// Gives a hash source as a content security policy writes it, quotes included. The 32 digest bytes
// make 44 base64 characters; with the 8 of 'sha256- and the closing quote that is 53, the length
// checked below.
std::string sha256_hash_text(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  guint8 digest[32];
  // Goes in as the room in the buffer and comes back as the digest's length.
  gsize len = 32;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string s = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return s;
}

void expect_table_matches(const shell::Assets& assets, const fs::path& dist) {
  auto files = read_tree(dist);
  ASSERT_FALSE(files.empty());
  std::vector<std::string> keys;
  assets.for_each([&](std::string_view key, std::span<const uint8_t> compressed) {
    keys.emplace_back(key);
    EXPECT_GT(compressed.size(), 0u) << key;
  });
  // The table's own order is left open: sorting brings its keys into the order the map gives the
  // files.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> expected_keys;
  std::vector<std::string> expected_hashes;
  for (auto& [k, bytes] : files) {
    expected_keys.push_back(k);
    auto served = assets.get(k);
    ASSERT_TRUE(served.has_value()) << k;
    EXPECT_EQ(*served, bytes) << k;
    if (k.ends_with(".js")) expected_hashes.push_back(sha256_hash_text(*served));
  }
  EXPECT_EQ(keys, expected_keys);
  // Unlike the keys, the hashes are not sorted before the comparison, so the table has to list
  // them in the order of the script paths.
  auto hashes = assets.csp_hashes("/index.html");
  EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected_hashes);
  for (auto& h : hashes) EXPECT_EQ(h.size(), 53u) << h;
}

}  // namespace

TEST(AssetTable, FixtureServedByteIdenticalWithHashes) {
  expect_table_matches(fixture_assets(), SHELL_FIXTURE_DIST);
  // The random file is larger compressed than raw, and still comes back unchanged.
  bool grew = false;
  // Stays false when the key is missing too, so the check below also fails if the file was not
  // embedded.
  fixture_assets().for_each([&](std::string_view key, std::span<const uint8_t> c) {
    if (key == "/assets/noise.woff2") grew = c.size() > 3000;
  });
  EXPECT_TRUE(grew);
}

TEST(AssetTable, ProgramTableIsTheFrontEndBuild) { expect_table_matches(tolvar_assets(), TOLVAR_DIST); }

// A lookup is exact: a missing leading slash, another case, a trailing slash or a folder's name
// finds nothing. Falling back to another page is left to resolve.
TEST(AssetTable, UnknownKeysAreAbsent) {
  const auto& a = fixture_assets();
  for (const char* key : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/assets/app.js/", "/assets", "/nope"})
    EXPECT_FALSE(a.get(key).has_value()) << key;
}

// A query or fragment is dropped before the lookup. "/docs" ends at its folder's index, and a path
// that matches nothing gets the root index, even when it names a script.
TEST(AssetResolve, FallbackChain) {
  const auto& a = fixture_assets();
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},
      {"/about.html", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js?v=2#x", "/assets/app.js"},
      {"/missing/page", "/index.html"},
      {"/assets/missing.js", "/index.html"},
  };
  for (const auto& c : cases) {
    auto r = shell::assets::resolve(a, c.path);
    ASSERT_TRUE(r.has_value()) << c.path;
    EXPECT_EQ(r->key, c.key) << c.path;
    EXPECT_EQ(r->bytes, *a.get(c.key)) << c.path;
  }
}

// The extension is read whatever its case, and only from the last path segment: the dot in
// "/dir.d/noext" does not count.
TEST(AssetResolve, ContentTypes) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},   {"/assets/a.js", "text/javascript; charset=utf-8"},
      {"/assets/a.css", "text/css; charset=utf-8"},  {"/favicon.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},                    {"/f.woff", "font/woff"},
      {"/i.PNG", "image/png"},                       {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},        {"/dir.d/noext", "application/octet-stream"},
      {"/x.unknown", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::assets::mime_type(c.path), c.type) << c.path;
}
