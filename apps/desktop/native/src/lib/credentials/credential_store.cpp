#include "credential_store.hpp"

#include <libsecret/secret.h>

#include <cstring>

namespace tolvar::credentials {

namespace {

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

const char* const kUnreachable = " : le trousseau du système est injoignable ou a refusé l'opération.";

}  // namespace

CredentialStore::CredentialStore(std::string schema_name)
    : schema_name_(std::move(schema_name)), worker_([this] { run(); }) {}

CredentialStore::~CredentialStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void CredentialStore::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void CredentialStore::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void CredentialStore::load(std::string account, Reply reply) {
  post([this, account = std::move(account), reply = std::move(reply)] {
    Schema schema(schema_name_);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema.schema, nullptr, &error, "account", account.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      reply(failure("Impossible de lire l'identifiant « " + account + " »" + kUnreachable));
      return;
    }
    CredentialResult r;
    r.ok = true;
    if (found) {
      r.value = std::string(found);
      secret_password_free(found);  // wipes the copy libsecret handed out
    }
    reply(std::move(r));
  });
}

void CredentialStore::store(std::string account, std::string value, Reply reply) {
  post([this, account = std::move(account), value = std::move(value), reply = std::move(reply)]() mutable {
    Schema schema(schema_name_);
    GError* error = nullptr;
    if (value.empty()) {
      secret_password_clear_sync(schema.schema, nullptr, &error, "account", account.c_str(), nullptr);
      if (error) {
        g_error_free(error);
        reply(failure("Impossible de supprimer l'identifiant « " + account + " »" + kUnreachable));
        return;
      }
    } else {
      const std::string label = "Tolvar Notes : " + account;
      secret_password_store_sync(schema.schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                 &error, "account", account.c_str(), nullptr);
      wipe(value);
      if (error) {
        g_error_free(error);
        reply(failure("Impossible d'enregistrer l'identifiant « " + account + " »" + kUnreachable));
        return;
      }
    }
    CredentialResult r;
    r.ok = true;
    reply(std::move(r));
  });
}

}  // namespace tolvar::credentials
