#pragma once
namespace tolvar {

// The whole life of the desktop process; never returns (the process ends inside the event loop or on a
// failure path with status 101).
[[noreturn]] void run(int argc, char** argv);

}  // namespace tolvar
