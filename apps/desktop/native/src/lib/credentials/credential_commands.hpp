#pragma once
// The page's two credential commands, answered from the store's worker thread:
//   load_credential {account}          -> the stored text, or null
//   store_credential {account, value}  -> null (an empty value removes the entry)
// Arguments are checked before anything is queued; a bad call is rejected with the bridge's argument error.
#include "credential_store.hpp"
#include "shell/invocation.hpp"

namespace tolvar::credentials {

// The schema that keeps this program's entries apart from other programs' in the Secret Service.
inline constexpr const char* kCredentialSchema = "io.tolvar.notes.Credential";

void load_credential(shell::Invocation& call, CredentialStore& store);
void store_credential(shell::Invocation& call, CredentialStore& store);

}  // namespace tolvar::credentials
