#include "single_instance_plugin.hpp"

#include "shell/app.hpp"
#include "single_instance.hpp"

namespace shell::single_instance {

SingleInstancePlugin::SingleInstancePlugin(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

SingleInstancePlugin::~SingleInstancePlugin() = default;

void SingleInstancePlugin::on_build(App& app) {
  server_ = claim_or_hand_over(app.context().config.identifier, app.args(),
                               [this, &app](std::vector<std::string> args, std::string cwd) {
                                 if (callback_) callback_(app, std::move(args), std::move(cwd));
                               });
}

}  // namespace shell::single_instance
