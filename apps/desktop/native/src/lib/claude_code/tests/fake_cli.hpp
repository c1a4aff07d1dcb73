#pragma once
// Stand-ins for the Claude Code tool: small /bin/sh scripts written into a temporary folder of their own.
#include <optional>
#include <string>
#include <vector>

namespace tolvar::claude_code::testing {

class FakeCliDir {
 public:
  FakeCliDir();
  ~FakeCliDir();
  FakeCliDir(const FakeCliDir&) = delete;
  FakeCliDir& operator=(const FakeCliDir&) = delete;

  const std::string& path() const { return dir_; }
  // Writes an executable script `name` running `body` under /bin/sh; returns its full path.
  std::string script(const std::string& name, const std::string& body, bool executable = true) const;
  // Writes a plain file; returns its full path.
  std::string file(const std::string& name, const std::string& bytes) const;
  // The file's content, or nullopt when it does not exist (yet).
  std::optional<std::string> read(const std::string& name) const;

 private:
  std::string dir_;
};

struct CliRun {
  std::vector<std::string> chunks;
  std::optional<std::string> error;
  std::string joined() const;
};

// run_claude_cli with a sink that records every chunk.
CliRun run_cli(const std::vector<std::string>& candidates, const std::string& model = "",
               const std::string& system = "", const std::string& prompt = "");

}  // namespace tolvar::claude_code::testing
