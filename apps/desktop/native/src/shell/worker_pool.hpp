#pragma once
// The shell's shared asynchronous runtime: a fixed pool of worker threads for long-running commands, so the
// main thread never waits on them. Tasks are detached: spawn() returns at once and nothing joins a task;
// a task answers its call through its own Responder when it ends.
#include <functional>

namespace shell::async {

// Runs `task` on a worker thread. The pool starts on first use with one thread per core (at least two);
// tasks beyond that wait their turn in arrival order. An exception escaping a task is caught and dropped
// (the task's Responder then answers for it when it is destroyed).
void spawn(std::function<void()> task);

// Runs `task` on a thread of the pool for blocking work (waiting on a child process, a pipe, a slow device),
// which grows by one thread whenever no idle thread is there to take the task, so a blocking task never
// waits behind another and never holds a worker of spawn(). Idle threads end after a while. Throws
// std::system_error when no thread can be started; an exception escaping a task is dropped as with spawn().
void spawn_blocking(std::function<void()> task);

}  // namespace shell::async
