#pragma once
// The single-instance plug-in: register it first, so that a later launch is
// handed over before anything else is set up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {
class App;
}

namespace shell::single_instance {

class InstanceServer;

// Called on the main thread once per later launch, with its arguments
// (program path first) and working directory as UTF-8 text.
using SecondInstanceCallback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

class SingleInstancePlugin : public Plugin {
 public:
  explicit SingleInstancePlugin(SecondInstanceCallback callback);
  ~SingleInstancePlugin() override;

  std::string_view area() const override { return "single-instance"; }
  // Before GTK starts: takes the lock named from the application identifier,
  // or hands this launch to the running instance and ends with status 0. A
  // launch that could not hand over then takes the profile's lock
  // (profile_lock.hpp); while another copy holds it, a dialog says so and the
  // process ends with status 101, having opened nothing.
  void on_build(App& app) override;

 private:
  SecondInstanceCallback callback_;
  std::unique_ptr<InstanceServer> server_;
  int profile_lock_fd_ = -1;  // never closed: closing it would let the profile go
};

}  // namespace shell::single_instance
