/*
 * Turns a launch message into one framed byte string and rebuilds it from pieces of whatever size.
 * feed() appends each piece to one buffer and runs parse(), which resumes at pos_, just past the
 * last whole string. After Done or Invalid nothing more is parsed.
 */
#include "launch_message.hpp"

#include <cstring>

namespace shell::single_instance {
namespace {

constexpr char kMagic[4] = {'T', 'L', 'I', '1'};

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get_u32(const std::string& in, size_t pos) {
  uint32_t v = 0;
  // Where char is signed, a byte such as 0x80 would otherwise sign-extend into the higher bytes.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  return v;
}

}  // namespace

std::string encode(const LaunchMessage& message) {
  std::string out(kMagic, sizeof kMagic);
  put_u32(out, static_cast<uint32_t>(message.args.size() + 1));
  put_u32(out, static_cast<uint32_t>(message.cwd.size()));
  out += message.cwd;
  for (const std::string& a : message.args) {
    put_u32(out, static_cast<uint32_t>(a.size()));
    out += a;
  }
  return out;
}

MessageDecoder::Status MessageDecoder::feed(std::string_view bytes) {
  // An empty feed after Done keeps Done, so PeerReader::pump() can use one to ask whether the
  // message is whole.
  if (status_ != Status::NeedMore) {
    // Anything after a complete message is a protocol error.
    if (status_ == Status::Done && !bytes.empty()) status_ = Status::Invalid;
    return status_;
  }
  if (buffer_.size() + bytes.size() > kMaxMessageBytes) return status_ = Status::Invalid;
  buffer_.append(bytes);
  return status_ = parse();
}

MessageDecoder::Status MessageDecoder::parse() {
  if (!header_read_) {
    if (buffer_.size() < 8) {
      // Compares only the bytes that have come, so a wrong first byte fails at once and an empty
      // buffer waits.
      const size_t n = buffer_.size() < 4 ? buffer_.size() : 4;
      return std::memcmp(buffer_.data(), kMagic, n) == 0 ? Status::NeedMore : Status::Invalid;
    }
    if (std::memcmp(buffer_.data(), kMagic, 4) != 0) return Status::Invalid;
    expected_strings_ = get_u32(buffer_, 4);
    if (expected_strings_ == 0 || expected_strings_ > kMaxStrings) return Status::Invalid;
    header_read_ = true;
    pos_ = 8;
  }
  while (true) {
    const size_t done = message_.args.size() + (cwd_read_ ? 1 : 0);
    if (done == expected_strings_) {
      return pos_ == buffer_.size() ? Status::Done : Status::Invalid;
    }
    if (buffer_.size() - pos_ < 4) return Status::NeedMore;
    const uint32_t len = get_u32(buffer_, pos_);
    if (len > kMaxMessageBytes) return Status::Invalid;
    // Cannot wrap, since at least 4 bytes are left here. Until the string is whole, pos_ stays at
    // its length field and the next feed reads it again.
    if (buffer_.size() - pos_ - 4 < len) return Status::NeedMore;
    std::string s = buffer_.substr(pos_ + 4, len);
    pos_ += 4 + len;
    if (!cwd_read_) {
      message_.cwd = std::move(s);
      cwd_read_ = true;
    } else {
      message_.args.push_back(std::move(s));
    }
  }
}

}  // namespace shell::single_instance
