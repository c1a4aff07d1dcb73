#pragma once
// What a later launch hands to the running instance: its working directory
// and its arguments, as raw bytes, framed for a stream socket.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell::single_instance {

struct LaunchMessage {
  std::string cwd;
  std::vector<std::string> args;  // program path first

  bool operator==(const LaunchMessage&) const = default;
};

// Bounds that keep a misbehaving peer from making the running instance hold
// unbounded memory.
inline constexpr size_t kMaxMessageBytes = 16u << 20;
inline constexpr uint32_t kMaxStrings = 1u << 16;

// "TLI1", a little-endian u32 count of strings (cwd first), then each string
// as a little-endian u32 length and its bytes.
std::string encode(const LaunchMessage& message);

// Incremental decoder: bytes arrive in whatever pieces the socket gives.
class MessageDecoder {
 public:
  enum class Status { NeedMore, Done, Invalid };

  Status feed(std::string_view bytes);
  // The decoded message; valid once feed() has answered Done.
  LaunchMessage take() { return std::move(message_); }

 private:
  Status parse();

  std::string buffer_;
  size_t pos_ = 0;
  bool header_read_ = false;
  uint32_t expected_strings_ = 0;
  bool cwd_read_ = false;
  Status status_ = Status::NeedMore;
  LaunchMessage message_;
};

}  // namespace shell::single_instance
