#pragma once
// The sync password and the assistant's key, kept in the desktop's Secret Service (through libsecret).
// One worker thread serves every request in arrival order: an unlock prompt never blocks the caller's
// thread, and two writes of one account land in the order they were asked for.
#include <functional>
#include <optional>
#include <string>

#include "shell/serial_worker.hpp"

namespace tolvar::credentials {

struct CredentialResult {
  bool ok = false;
  std::optional<std::string> value;  // load: the stored text, or none when there is no entry
  std::string error;                 // French; names the account, never the value nor its length
};

using Reply = std::function<void(CredentialResult)>;

class CredentialStore {
 public:
  // Entries are stored under the schema `schema_name` with one attribute, "account".
  explicit CredentialStore(std::string schema_name);
  ~CredentialStore() = default;  // serves what is queued, then stops the worker
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // Each reply runs once, on the worker thread.
  void load(std::string account, Reply reply);
  // An empty value removes the entry; removing an absent entry is no error.
  void store(std::string account, std::string value, Reply reply);

 private:
  std::string schema_name_;
  shell::SerialWorker worker_;  // last: stops before the rest goes
};

}  // namespace tolvar::credentials
