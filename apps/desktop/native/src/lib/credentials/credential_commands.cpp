/*
 * Runs the two credential commands against a store supplied by the caller. Each reads its
 * arguments first, then passes them to the store with a callback built by answer(), which turns
 * the result into the page's reply.
 */
#include "credential_commands.hpp"

namespace tolvar::credentials {

namespace {

Reply answer(shell::Responder responder) {
  // Holds its own copy of the responder, so it stays usable after the invocation has ended.
  return [responder](CredentialResult r) {
    if (!r.ok)
      responder.reject(std::move(r.error));
    else if (r.value)
      responder.resolve(*r.value);
    else
      responder.resolve(nullptr);
  };
}

}  // namespace

void load_credential(shell::Invocation& call, CredentialStore& store) {
  std::string account;
  try {
    account = call.arg<std::string>("account");
  } catch (const shell::ArgsError& e) {
    call.responder.reject(e.what());
    return;
  }
  store.load(std::move(account), answer(call.responder));
}

void store_credential(shell::Invocation& call, CredentialStore& store) {
  std::string account, value;
  // Both arguments are read before the store is called, so a bad `value` leaves the account's
  // entry untouched.
  try {
    account = call.arg<std::string>("account");
    value = call.arg<std::string>("value");
  } catch (const shell::ArgsError& e) {
    call.responder.reject(e.what());
    return;
  }
  store.store(std::move(account), std::move(value), answer(call.responder));
}

}  // namespace tolvar::credentials
