#pragma once
// The program's own commands, for every page call that is not a plug-in's:
//   get_os_username, take_opened_file            at once, main thread
//   workspace_store_status,                      at once, main thread (files renamed, never copied)
//   set_aside_workspace_store
//   load_credential, store_credential            the credential store's serial worker
//   save_pdf                                     a detached task on the shell's worker pool; waits for the
//                                                user's answer on the blocking pool
//   claude_code_prompt                           a detached task that runs the tool on the blocking pool
// Names match exactly and case-sensitively; any other name returns false ("Command … not found").
#include "shell/invocation.hpp"

namespace tolvar {

bool command_dispatcher(shell::Invocation& call);

}  // namespace tolvar
