#pragma once
// SIGUSR1 and SIGUSR2 sent to the program from outside take the program's way out, as SIGTERM does:
// their default would end it at once and lose what the page has not stored yet. They cannot simply be
// given to the main loop: the JavaScript engine inside this process suspends and resumes its own threads
// with one of them, and its handler, run for a signal it did not ask for, crashes the program. So the
// signal's sender decides: a thread of this process (the engine) keeps the engine's handler, anyone else
// asks for the way out.
#include <sys/types.h>

#include <functional>
#include <initializer_list>

namespace shell {

// Whether a signal whose siginfo holds this code and sender came from outside this process's own threads.
bool sent_from_outside(int code, pid_t sender, pid_t self);

// Installs the handler for `signals` over whatever handler they have now (kept for the engine's own
// signals); `on_outside` runs on the main loop for each one sent from outside. Main thread, once.
void route_outside_signals(std::initializer_list<int> signals, std::function<void()> on_outside);

}  // namespace shell
