/*
 * Gives a test a temporary folder of its own for scripts that play the command-line tool, and runs
 * run_claude_cli against them. script() builds on file(), and both return a full path to use as a
 * candidate, while read() lets a test poll for what a running script leaves behind. The folder is
 * deleted with the object, which should therefore outlive the tools started from it.
 */
#include "fake_cli.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "run_claude_cli.hpp"

namespace tolvar::claude_code::testing {

FakeCliDir::FakeCliDir() {
  // mkdtemp replaces the six X's in place, so the template has to be a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tolvar-fake-cli-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

FakeCliDir::~FakeCliDir() {
  // The error_code overload reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string FakeCliDir::file(const std::string& name, const std::string& bytes) const {
  std::string p = dir_ + "/" + name;
  // The temporary stream closes at the end of this statement, so the bytes are on file before the
  // path is returned; a script still open for writing could not be executed.
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string FakeCliDir::script(const std::string& name, const std::string& body, bool executable) const {
  std::string p = file(name, "#!/bin/sh\n" + body + "\n");
  chmod(p.c_str(), executable ? 0755 : 0644);
  return p;
}

std::optional<std::string> FakeCliDir::read(const std::string& name) const {
  std::ifstream in(dir_ + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string CliRun::joined() const {
  std::string s;
  for (const auto& c : chunks) s += c;
  return s;
}

CliRun run_cli(const std::vector<std::string>& candidates, const std::string& model, const std::string& system,
               const std::string& prompt) {
  CliRun run;
  run.error = run_claude_cli(candidates, model, system, prompt,
                             [&run](std::string text) { run.chunks.push_back(std::move(text)); });
  return run;
}

}  // namespace tolvar::claude_code::testing
