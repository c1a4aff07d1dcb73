#pragma once
// A plug-in adds commands under its own area ("plugin:<area>|<command>") and may take part in building and
// starting the application. Register it with Builder::plugin(); the shell owns it from then on.
//
// Life of a plug-in, all on the main thread:
//   on_build(app)   while Builder::build() runs, in registration order, BEFORE GTK is initialised: no
//                   display, no window. A plug-in may end the process here (the single-instance hand-over
//                   exits with status 0); throwing fails the build ("erreur au lancement …", status 101).
//   on_setup(app)   when the event loop starts, after the windows exist, before the program's start-up hook.
//                   Throwing stops the process with "Failed to setup app: <text>" (status 101).
//   invoke(app, c)  for every page call of "plugin:<area>|<command>" that the capability set allows for
//                   the calling window. c.command is the bare command name. Answer through c.responder,
//                   now or later, from any thread. Return false when the command is not one of yours: the
//                   shell then rejects it with "Command plugin:<area>|<command> not found". An exception
//                   escaping invoke() rejects the call with its text (ArgsError texts reach the page as
//                   they are).
//   on_page_load(app, label)  the window's page was (re)loaded: drop whatever belonged to the old page
//                   (watchers, subscriptions). Channels of the old page are already dead by then.
#include <string_view>

#include "shell/invocation.hpp"

namespace shell {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view area() const = 0;
  virtual void on_build(App&) {}
  virtual void on_setup(App&) {}
  virtual bool invoke(App&, Invocation&) { return false; }
  virtual void on_page_load(App&, std::string_view /*window_label*/) {}
};

}  // namespace shell
