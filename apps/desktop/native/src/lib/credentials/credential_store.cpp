#include "credential_store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace tolvar::credentials {

namespace {

using Clock = std::chrono::steady_clock;

struct Schema {
  SecretSchema* schema;
  explicit Schema(const std::string& name)
      : schema(secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, "account", SECRET_SCHEMA_ATTRIBUTE_STRING,
                                 nullptr)) {}
  ~Schema() { secret_schema_unref(schema); }
};

void wipe(std::string& s) {
  if (!s.empty()) explicit_bzero(s.data(), s.size());
  s.clear();
}

CredentialResult failure(std::string text) {
  CredentialResult r;
  r.error = std::move(text);
  return r;
}

// Shown in a message: a NUL byte written visibly, so the text stays whole.
std::string shown(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '\0' ? std::string("\\0") : std::string(1, c);
  return out;
}

// libsecret takes names as C strings: "a\0b" would silently become "a" and reach another entry.
bool holds_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Valid UTF-8, NUL bytes allowed (a stored value may hold them).
bool is_text(const std::string& bytes) {
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    if (!g_utf8_validate(bytes.data() + start, static_cast<gssize>(end - start), nullptr)) return false;
    start = end + 1;
  }
  return true;
}

const char* const kNulInName = " : le nom contient un caractère nul, refusé.";
const char* const kNotText = " : la valeur enregistrée n'est pas un texte lisible (UTF-8 invalide).";
const char* const kUnreachable = " : le trousseau du système est injoignable ou a refusé l'opération.";
const char* const kTooLong = " : le trousseau du système n'a pas répondu à temps.";

// What each request says when it fails, before the reason.
std::string read_failure(const std::string& account) {
  return "Impossible de lire l'identifiant « " + shown(account) + " »";
}
std::string write_failure(const std::string& account, bool removing) {
  return (removing ? "Impossible de supprimer l'identifiant « " : "Impossible d'enregistrer l'identifiant « ") +
         shown(account) + " »";
}

CredentialResult lookup(const std::string& schema_name, const std::string& account) {
  Schema schema(schema_name);
  GError* error = nullptr;
  // The binary form gives the stored bytes with their length: a value holding a NUL comes back whole.
  SecretValue* found =
      secret_password_lookup_binary_sync(schema.schema, nullptr, &error, "account", account.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    return failure(read_failure(account) + kUnreachable);
  }
  CredentialResult r;
  r.ok = true;
  if (found) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(found, &length);
    r.value = std::string(bytes, length);
    secret_value_unref(found);  // its memory is libsecret's secure memory, wiped on release
    // Another program may have stored bytes that are no text: reported, never handed on repaired.
    if (!is_text(*r.value)) {
      wipe(*r.value);
      return failure(read_failure(account) + kNotText);
    }
  }
  return r;
}

CredentialResult save(const std::string& schema_name, const std::string& account, std::string& value) {
  Schema schema(schema_name);
  GError* error = nullptr;
  const bool removing = value.empty();
  if (removing) {
    secret_password_clear_sync(schema.schema, nullptr, &error, "account", account.c_str(), nullptr);
  } else {
    const std::string label = "Tolvar Notes : " + account;
    // With its length, so a NUL inside the value is stored too instead of cutting it there.
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    secret_password_store_binary_sync(schema.schema, SECRET_COLLECTION_DEFAULT, label.c_str(), secret, nullptr,
                                      &error, "account", account.c_str(), nullptr);
    secret_value_unref(secret);
    wipe(value);
  }
  if (error) {
    g_error_free(error);
    return failure(write_failure(account, removing) + kUnreachable);
  }
  CredentialResult r;
  r.ok = true;
  return r;
}

// One request's reply, given exactly once: by the worker, or by the watchdog when time ran out.
class Once {
 public:
  explicit Once(Reply reply) : reply_(std::move(reply)) {}
  void answer(CredentialResult r) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      if (done_) return;
      done_ = true;
      reply = std::move(reply_);
    }
    reply(std::move(r));
  }
  bool done() {
    std::lock_guard lock(mutex_);
    return done_;
  }

 private:
  std::mutex mutex_;
  bool done_ = false;
  Reply reply_;
};

struct Job {
  std::function<CredentialResult()> work;
  std::shared_ptr<Once> once;
  std::string too_long;  // the error when the time limit passes
};

}  // namespace

struct CredentialStore::Shared {
  std::string schema_name;
  std::chrono::milliseconds time_limit;

  std::mutex mutex;
  std::condition_variable work_ready;   // the worker waits for jobs
  std::condition_variable watch;        // the watchdog waits for a running job's deadline
  std::condition_variable worker_done;  // the destructor waits for the worker to drain
  std::deque<Job> jobs;
  std::optional<Job> running;
  Clock::time_point deadline;
  // The running job passed its limit: the store is not answering, so requests are refused at once
  // until that job comes back.
  bool stalled = false;
  bool stopping = false;
  bool worker_finished = false;

  void submit(Job job) {
    {
      std::lock_guard lock(mutex);
      if (!stalled) {
        jobs.push_back(std::move(job));
        work_ready.notify_one();
        return;
      }
    }
    job.once->answer(failure(job.too_long));
  }

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      work_ready.wait(lock, [this] { return stopping || !jobs.empty(); });
      if (jobs.empty()) break;
      running = std::move(jobs.front());
      jobs.pop_front();
      deadline = Clock::now() + time_limit;
      watch.notify_one();
      auto task = running->work;
      auto once = running->once;
      lock.unlock();
      CredentialResult result = task();
      once->answer(std::move(result));  // ignored when the watchdog answered first
      lock.lock();
      running.reset();
      stalled = false;
      watch.notify_one();
    }
    worker_finished = true;
    worker_done.notify_all();
  }

  void guard() {
    std::unique_lock lock(mutex);
    while (!(stopping && worker_finished)) {
      if (!running || stalled) {
        watch.wait(lock);
        continue;
      }
      if (watch.wait_until(lock, deadline) != std::cv_status::timeout || !running || stalled) continue;
      if (Clock::now() < deadline) continue;
      // Time is up: the running request and every one queued behind it are answered now; the queued
      // ones never run, so a write reported as failed does not land later.
      stalled = true;
      std::vector<Job> late;
      late.push_back(*running);
      for (auto& job : jobs) late.push_back(std::move(job));
      jobs.clear();
      worker_done.notify_all();
      lock.unlock();
      for (auto& job : late) job.once->answer(failure(job.too_long));
      lock.lock();
    }
  }
};

CredentialStore::CredentialStore(std::string schema_name, std::chrono::milliseconds time_limit)
    : shared_(std::make_shared<Shared>()) {
  shared_->schema_name = std::move(schema_name);
  shared_->time_limit = time_limit;
  worker_ = std::thread([shared = shared_] { shared->work(); });
  watchdog_ = std::thread([shared = shared_] { shared->guard(); });
}

CredentialStore::~CredentialStore() {
  bool abandon = false;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->stopping = true;
    shared_->work_ready.notify_all();
    // Queued work is still served; only a request stuck past its limit is left behind.
    shared_->worker_done.wait(lock, [this] { return shared_->worker_finished || shared_->stalled; });
    abandon = !shared_->worker_finished;
    shared_->watch.notify_all();
  }
  if (abandon) {
    // The stuck call holds its own share of the state and ends whenever the bus lets it.
    worker_.detach();
    {
      std::lock_guard lock(shared_->mutex);
      shared_->worker_finished = true;
      shared_->watch.notify_all();
    }
  } else {
    worker_.join();
  }
  watchdog_.join();
}

void CredentialStore::load(std::string account, Reply reply) {
  Job job;
  job.too_long = read_failure(account) + kTooLong;
  job.once = std::make_shared<Once>(std::move(reply));
  job.work = [schema = shared_->schema_name, account = std::move(account)] {
    if (holds_nul(schema) || holds_nul(account)) return failure(read_failure(account) + kNulInName);
    return lookup(schema, account);
  };
  shared_->submit(std::move(job));
}

void CredentialStore::store(std::string account, std::string value, Reply reply) {
  Job job;
  job.too_long = write_failure(account, value.empty()) + kTooLong;
  job.once = std::make_shared<Once>(std::move(reply));
  // Shared by the job's copies (the watchdog keeps one), so the one buffer is wiped after the write.
  auto secret = std::make_shared<std::string>(std::move(value));
  job.work = [schema = shared_->schema_name, account = std::move(account), secret] {
    if (holds_nul(schema) || holds_nul(account)) {
      const bool removing = secret->empty();
      wipe(*secret);
      return failure(write_failure(account, removing) + kNulInName);
    }
    return save(schema, account, *secret);
  };
  shared_->submit(std::move(job));
}

}  // namespace tolvar::credentials
