#pragma once
// The sync password and the assistant's key, kept in the desktop's Secret Service (through libsecret).
// One worker thread serves every request in arrival order: an unlock prompt never blocks the caller's
// thread, and two writes of one account land in the order they were asked for. Each request has a time
// limit: a Secret Service that never answers (a display but no session bus, a bus that hangs) gets a
// French error instead of a reply that never comes, and the requests after it are not left waiting.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tolvar::credentials {

struct CredentialResult {
  bool ok = false;
  std::optional<std::string> value;  // load: the stored text, or none when there is no entry
  std::string error;                 // French; names the account, never the value nor its length
};

using Reply = std::function<void(CredentialResult)>;

// Long enough for the user to answer the keyring's unlock prompt.
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{30'000};

class CredentialStore {
 public:
  // Entries are stored under the schema `schema_name` with one attribute, "account".
  explicit CredentialStore(std::string schema_name, std::chrono::milliseconds time_limit = kDefaultTimeLimit);
  // Serves what is queued, then stops; a request stuck past its limit is abandoned, not waited for.
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // Each reply runs once, off the caller's thread. Values are stored
  // whole, NUL bytes included; a stored value that is not UTF-8 text is reported unreadable. Service and
  // account names holding NUL are refused.
  void load(std::string account, Reply reply);
  // An empty value removes the entry; removing an absent entry is no error.
  void store(std::string account, std::string value, Reply reply);

  struct Shared;

 private:

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  std::thread watchdog_;
};

}  // namespace tolvar::credentials
