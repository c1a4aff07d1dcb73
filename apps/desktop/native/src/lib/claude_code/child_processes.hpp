#pragma once
// The tools running right now, each the leader of a process group of its own, so that quitting the program
// can end them together with whatever they started instead of leaving them running unseen.
#include <sys/types.h>

namespace tolvar::claude_code {

// Records a running child (by process id, which is also its group id). False once stop_all_children() has
// begun: the caller then ends the child itself, since nobody else will.
bool track_child(pid_t pid);
// Forgets the child; called while it can still be waited for, so its id cannot have been reused.
void untrack_child(pid_t pid);

// On quit: asks every tracked group to end (SIGTERM), waits up to `grace_ms` for them to be gone, then kills
// what is left (SIGKILL). Later track_child() calls refuse.
void stop_all_children(int grace_ms = 500);

}  // namespace tolvar::claude_code
