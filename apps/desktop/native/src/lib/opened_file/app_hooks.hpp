#pragma once
// The program's second-launch callback.
#include <string>
#include <vector>

namespace shell {
class App;
}

namespace tolvar {

// A later launch: its file goes to every page listener as "opened-file"
// (relative paths read against that launch's directory), then the window
// "main" is asked for the focus, file or not.
void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd);

}  // namespace tolvar
