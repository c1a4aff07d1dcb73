#include "run.hpp"

#include <glib.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app_context.hpp"
#include "app_hooks.hpp"
#include "child_processes.hpp"
#include "command_dispatcher.hpp"
#ifdef TOLVAR_TEST_HOOKS
#include "crash_trace.hpp"
#endif
#include "credential_store.hpp"
#include "launch_hooks.hpp"
#include "pending_open.hpp"
#include "shell/app.hpp"
#include "shell/plugins/dialog/dialog_plugin.hpp"
#include "shell/plugins/fs/fs_plugin.hpp"
#include "shell/plugins/single_instance/single_instance_plugin.hpp"
#include "store_recovery.hpp"

namespace tolvar {
namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

void on_setup(shell::App& app) {
  // Never fails: no file, an unreadable one or a poisoned slot leaves the slot as it is.
  try {
    stash_launch_file(app.state<PendingOpen>(), app.args());
  } catch (...) {
  }
}

void* context_creation_thread_main(void* out) {
  try {
    *static_cast<std::unique_ptr<shell::Context>*>(out) = std::make_unique<shell::Context>(build_app_context());
  } catch (const std::exception& e) {
    fail(std::string("the generated application context failed during creation: ") + e.what());
  }
  return nullptr;
}

}  // namespace

void run(int argc, char** argv) {
#ifdef TOLVAR_TEST_HOOKS
  install_crash_trace();
#endif
  auto builder = shell::Builder::create(argc, argv);
  // Plug-ins, in this order: single instance, file system, dialog.
  builder.plugin(std::make_unique<shell::single_instance::SingleInstancePlugin>(on_second_instance));
  builder.plugin(std::make_unique<shell::fs::FsPlugin>());
  builder.plugin(std::make_unique<shell::dialog::DialogPlugin>());
  builder.manage<PendingOpen>();
  builder.manage<store_recovery::StoreRecovery>();
  builder.manage<credentials::CredentialStore>("io.tolvar.notes.credentials");
  builder.setup(on_setup);
  builder.command_handler(command_dispatcher);
  // Detached tasks: their (possibly megabytes of) arguments need not wait their turn on the main thread.
  // The user name depends on no other call: it is not held behind a large file write.
  builder.unordered_commands({"save_pdf", "claude_code_prompt", "get_os_username"});

  std::unique_ptr<shell::Context> context;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  if (int err = pthread_create(&thread, &attr, context_creation_thread_main, &context); err != 0)
    fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
  pthread_attr_destroy(&attr);
  if (int err = pthread_join(thread, nullptr); err != 0)
    fail(std::string("failed to join on thread: ") + std::strerror(err));

  std::unique_ptr<shell::App> app;
  try {
    app = builder.build(std::move(*context));
  } catch (const std::exception& e) {
    fail(std::string("erreur au lancement d'Tolvar Notes: ") + e.what());
  }
  // Before the web view opens any storage: a damaged workspace database is kept aside, the others linked.
  app->state<store_recovery::StoreRecovery>().prepare(
      std::string(g_get_user_data_dir()) + "/" + app->context().config.identifier, "tolvar-notes-workspace");
  app->run([](shell::App&, shell::RunEvent event) {
    // The assistant's tools must not outlive the window they answer.
    if (event == shell::RunEvent::Exit) claude_code::stop_all_children();
  });
}

}  // namespace tolvar
