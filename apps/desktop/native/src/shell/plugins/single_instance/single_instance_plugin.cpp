#include "single_instance_plugin.hpp"

#include <unistd.h>

#include <cstdio>

#include "profile_lock.hpp"
#include "shell/app.hpp"
#include "shell/process/startup_failure.hpp"
#include "single_instance.hpp"

namespace shell::single_instance {

SingleInstancePlugin::SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

namespace {

// Another copy runs on this profile and this launch could not hand over to it: two copies on one profile
// would each take the other's writes for outside edits, so this one opens nothing.
[[noreturn]] void refuse_second_copy(const App& app, const std::string& dir, const std::string& holder) {
  const std::string& name = app.context().config.product_name;
  std::string who = "Un autre exemplaire de " + name;
  if (!holder.empty()) {
    const size_t space = holder.rfind(' ');
    if (space != std::string::npos && space > 0)
      who += " (processus " + holder.substr(space + 1) + " sur la machine « " + holder.substr(0, space) + " »)";
  }
  StartupFailure failure;
  failure.title = name;
  failure.heading = name + " est déjà ouvert sur ce profil.";
  failure.reason = who + " utilise déjà les données de " + dir +
                   ", et ce lancement n'a pas pu lui passer la main (autre session, autre machine ou bac à sable). "
                   "Deux exemplaires sur les mêmes notes les abîmeraient : celui-ci n'ouvre pas l'espace de travail. "
                   "Fermez l'autre exemplaire, puis relancez " + name + ".";
  failure.log_line = "single instance: " + failure.heading + " " + failure.reason;
  fail_at_start(failure, 101);
}

}  // namespace

void SingleInstancePlugin::on_build(App& app) {
  const std::string& identifier = app.context().config.identifier;
  server_ = claim_or_hand_over(identifier, app.args(), [this, &app](std::vector<std::string> args, std::string cwd) {
    if (callback_) callback_(app, std::move(args), std::move(cwd));
  });
  // Only a launch that did not hand over gets here: the profile must be free of any other copy.
  const std::string dir = profile_data_dir(identifier);
  ProfileLock lock = lock_profile(dir);
  switch (lock.kind) {
    case ProfileLock::Kind::Held:
      profile_lock_fd_ = lock.fd;  // held until the process ends
      break;
    case ProfileLock::Kind::Busy:
      refuse_second_copy(app, dir, lock.holder);
    case ProfileLock::Kind::Unavailable:
      // A folder that cannot be written is told to the user when the storage beneath it is made.
      std::fprintf(stderr, "single instance: verrou du profil indisponible (%s) ; cet exemplaire continue sans\n",
                   lock.error.c_str());
      break;
  }
}

}  // namespace shell::single_instance
