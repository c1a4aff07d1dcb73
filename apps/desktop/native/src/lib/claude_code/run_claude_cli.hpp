#pragma once
// Runs the Claude Code tool once, on the calling (blocking) thread: the first candidate program that starts
// gets the request on its standard input, its standard output goes to `send_chunk` piece by piece while it
// writes, and the call returns when the tool has exited.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar::claude_code {

// Receives each piece of the tool's output (whole UTF-8 characters), in output order.
using ChunkSink = std::function<void(std::string text)>;

// The most of the tool's standard error kept for the error text; the rest is still read, so the tool never
// blocks on a full pipe.
inline constexpr size_t kStderrKept = 64 * 1024;

// nullopt when the tool ended with exit code 0, else the French error text to answer with.
std::optional<std::string> run_claude_cli(const std::vector<std::string>& candidates, std::string_view model,
                                          std::string_view system, std::string_view prompt,
                                          const ChunkSink& send_chunk);

}  // namespace tolvar::claude_code
