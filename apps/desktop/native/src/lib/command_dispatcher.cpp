/*
 * Compares a page call's command name with the known ones and starts the matching work. A true
 * result means the name was recognised, not that the command succeeded. Some branches answer
 * before returning; the others hand the call, or a copy of its responder, to a task or callback
 * that answers later. Objects that outlast a single call, such as the pending file and the
 * credential store, come from the app's state.
 */
#include "command_dispatcher.hpp"

#include "claude_code_prompt.hpp"
#include "clipboard_image.hpp"
#include "credential_store.hpp"
#include "opened_file.hpp"
#include "os_username.hpp"
#include "pending_open.hpp"
#include "save_pdf.hpp"
#include "shell/app.hpp"
#include "shell/worker_pool.hpp"
#include "store_recovery.hpp"
#ifdef TOLVAR_TEST_HOOKS
#include "test_commands.hpp"
#endif

namespace tolvar {
namespace {

void take_opened_file(shell::Invocation& call) {
  auto& pending = call.app->state<PendingOpen>();
  std::optional<OpenedFile> file = pending.take();
  if (!file) {
    call.responder.resolve(nullptr);
    return;
  }
  std::string json;
  write_opened_file_json(*file, json);
  call.responder.resolve_json(std::move(json));
}

shell::Json set_aside_json(const std::optional<store_recovery::SetAside>& kept) {
  // Null tells the page that no store was set aside.
  if (!kept) return nullptr;
  return shell::Json{{"folder", kept->folder}, {"files", kept->files}, {"reason", kept->reason}};
}

void answer_credential(const shell::Responder& responder, credentials::CredentialResult r) {
  // The value is tested for presence, not content: a success without a value resolves to null, and
  // only a failure rejects.
  if (!r.ok) responder.reject(r.error);
  else if (r.value) responder.resolve(*r.value);
  else responder.resolve(nullptr);
}

}  // namespace

bool command_dispatcher(shell::Invocation& call) {
  // This refers into `call`, so it must not be read once a branch has moved the call into a task;
  // those branches return at once.
  const std::string& name = call.command;
  if (name == "claude_code_prompt") {
    // The whole invocation moves into the task; nothing waits for it.
    shell::async::spawn([call = std::move(call)]() mutable { claude_code::claude_code_prompt(call); });
    return true;
  }
  if (name == "save_pdf") {
    shell::async::spawn([call = std::move(call)]() mutable {
      // The try belongs inside the task: command_dispatcher may have returned by the time save_pdf
      // throws, so a handler around spawn would not see the exception.
      try {
        save_pdf(call);  // answers by itself once the user has chosen
      } catch (const std::exception& e) {
        call.responder.reject(e.what());
      }
    });
    return true;
  }
  if (name == "read_clipboard_image") {
    read_clipboard_image(call);
    return true;
  }
  if (name == "get_os_username") {
    call.responder.resolve(os_username());
    return true;
  }
  if (name == "workspace_store_status") {
    call.responder.resolve(set_aside_json(call.app->state<store_recovery::StoreRecovery>().at_start()));
    return true;
  }
  if (name == "set_aside_workspace_store") {
    try {
      // A failure to set the store aside reaches the page as a rejection carrying the exception's
      // text.
      call.responder.resolve(set_aside_json(call.app->state<store_recovery::StoreRecovery>().set_aside()));
    } catch (const std::exception& e) {
      call.responder.reject(e.what());
    }
    return true;
  }
  if (name == "take_opened_file") {
    take_opened_file(call);
    return true;
  }
  if (name == "load_credential") {
    std::string account = call.arg<std::string>("account");
    // The callback owns a copy of the responder, so it can answer after `call` is gone.
    call.app->state<credentials::CredentialStore>().load(
        std::move(account), [r = call.responder](credentials::CredentialResult res) { answer_credential(r, std::move(res)); });
    return true;
  }
  if (name == "store_credential") {
    std::string account = call.arg<std::string>("account");
    std::string value = call.arg<std::string>("value");
    call.app->state<credentials::CredentialStore>().store(
        std::move(account), std::move(value),
        [r = call.responder](credentials::CredentialResult res) { answer_credential(r, std::move(res)); });
    return true;
  }
#ifdef TOLVAR_TEST_HOOKS
  // Test builds give names not matched above a second chance here, so a test command can't replace
  // one of the program's own.
  return test_command(call);
#else
  return false;
#endif
}

}  // namespace tolvar
