// Build-time tool: turns the front end's build output into the asset table's C++ source.
//   shell_assetgen <out.cpp> <dist-dir> <function-name>
// Every file becomes one Brotli-compressed entry; the lookup is a minimal perfect hash.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/assets/table.hpp"

namespace fs = std::filesystem;
using shell::assets::key_hash;

namespace {

struct File {
  std::string key;
  std::string raw;
  std::string packed;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + p.string());
  return s.str();
}

std::string compress(const std::string& raw) {
  size_t size = BrotliEncoderMaxCompressedSize(raw.size());
  if (size == 0) size = raw.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const uint8_t*>(raw.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

std::string script_hash(const std::string& raw) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(raw.data()), raw.size());
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

// A C string literal for arbitrary bytes: octal escapes never swallow the following character.
void write_literal(std::ostream& o, const std::string& bytes) {
  o << '"';
  size_t col = 0;
  for (unsigned char c : bytes) {
    if (col >= 120) {
      o << "\"\n\"";
      col = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      o << c;
      ++col;
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      o << buf;
      col += 4;
    }
  }
  o << '"';
}

// Hash and displace: buckets by hash(key, 0), largest first, each given the first seed that puts all its
// keys into free slots.
std::vector<uint32_t> place(std::vector<File>& files) {
  const size_t n = files.size();
  const size_t nb = std::max<size_t>(1, (n + 1) / 2);
  std::vector<std::vector<size_t>> buckets(nb);
  for (size_t i = 0; i < n; ++i) buckets[key_hash(files[i].key, 0) % nb].push_back(i);
  std::vector<size_t> order(nb);
  for (size_t b = 0; b < nb; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });
  std::vector<uint32_t> seeds(nb, 0);
  std::vector<long> slot_of(n, -1);
  std::vector<bool> used(n, false);
  for (size_t b : order) {
    if (buckets[b].empty()) continue;
    for (uint32_t seed = 1;; ++seed) {
      if (seed == 0) throw std::runtime_error("no perfect hash found");
      std::vector<size_t> slots;
      bool ok = true;
      for (size_t i : buckets[b]) {
        size_t s = key_hash(files[i].key, seed) % n;
        if (used[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
          ok = false;
          break;
        }
        slots.push_back(s);
      }
      if (!ok) continue;
      for (size_t k = 0; k < slots.size(); ++k) {
        used[slots[k]] = true;
        slot_of[buckets[b][k]] = static_cast<long>(slots[k]);
      }
      seeds[b] = seed;
      break;
    }
  }
  std::vector<File> placed(n);
  for (size_t i = 0; i < n; ++i) placed[slot_of[i]] = std::move(files[i]);
  files = std::move(placed);
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: shell_assetgen <out.cpp> <dist-dir> <function-name>\n";
    return 2;
  }
  fs::path out_path = argv[1], dist = argv[2];
  std::string fn = argv[3];
  std::error_code ec;
  if (!fs::is_directory(dist, ec) || !fs::exists(dist / "index.html", ec)) {
    std::cerr << "shell_assetgen: the front end's build output " << dist.string()
              << " is missing or has no index.html; build the front end first (npm run build in packages/app)\n";
    return 1;
  }
  try {
    std::vector<File> files;
    for (auto it = fs::recursive_directory_iterator(dist); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      std::string rel = fs::relative(it->path(), dist).generic_string();
      files.push_back({"/" + rel, read_all(it->path()), {}});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    std::vector<std::string> hashes;
    for (auto& f : files) {
      f.packed = compress(f.raw);
      if (f.key.size() > 3 && f.key.compare(f.key.size() - 3, 3, ".js") == 0) hashes.push_back(script_hash(f.raw));
    }
    std::vector<uint32_t> seeds = place(files);

    std::ofstream o(out_path, std::ios::binary);
    o << "// Generated by shell_assetgen from " << dist.generic_string() << ". Do not edit.\n"
      << "#include \"shell/assets/table.hpp\"\n\nnamespace {\nusing shell::assets::Entry;\n";
    for (size_t i = 0; i < files.size(); ++i) {
      o << "alignas(16) const char d" << i << "[] = ";
      write_literal(o, files[i].packed);
      o << ";\n";
    }
    o << "constexpr Entry entries[] = {\n";
    for (size_t i = 0; i < files.size(); ++i)
      {
      o << "  {";
      write_literal(o, files[i].key);
      o << ", d" << i << ", " << files[i].packed.size() << "u, "
        << files[i].raw.size() << "u},\n";
    }
    o << "};\nconstexpr uint32_t seeds[] = {";
    for (size_t i = 0; i < seeds.size(); ++i) o << (i ? "," : "") << seeds[i] << "u";
    o << "};\nconstexpr std::string_view hashes[] = {";
    for (auto& h : hashes) o << "\n  \"" << h << "\",";
    if (hashes.empty()) o << "\"\"";
    o << "\n};\n}  // namespace\n\n"
      << "const shell::Assets& " << fn << "() {\n"
      << "  static const shell::assets::EmbeddedAssets assets(shell::assets::Table{entries, seeds, "
      << (hashes.empty() ? "{}" : "hashes") << "});\n  return assets;\n}\n";
    if (!o) throw std::runtime_error("cannot write " + out_path.string());
  } catch (const std::exception& e) {
    std::cerr << "shell_assetgen: " << e.what() << "\n";
    fs::remove(out_path, ec);
    return 1;
  }
  return 0;
}
