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

CredentialStore::CredentialStore(std::string schema_name) : schema_name_(std::move(schema_name)) {}

void CredentialStore::load(std::string account, Reply reply) {
  worker_.post([this, account = std::move(account), reply = std::move(reply)] {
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
  worker_.post([this, account = std::move(account), value = std::move(value), reply = std::move(reply)]() mutable {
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
