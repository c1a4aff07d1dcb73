/*
 * Gives tests real files and folders to work on, inside a fresh temporary folder that goes when
 * its TempDir does.
 */
#include "test_dirs.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace shell::fs::testing {

TempDir::TempDir() {
  GError* error = nullptr;
  char* dir = g_dir_make_tmp("tolvar-fs-XXXXXX", &error);
  if (!dir) throw std::runtime_error(error->message);
  path_ = dir;
  g_free(dir);
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is not thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A missing file reads as an empty string, just like an empty one.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void make_dirs(const std::string& path) { std::filesystem::create_directories(path); }

}  // namespace shell::fs::testing
