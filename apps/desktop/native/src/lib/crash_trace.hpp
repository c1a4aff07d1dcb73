#pragma once
// Test builds only: a fatal signal prints the program's stack to stderr before the program dies, so a
// crash on a test machine (where no core dump is kept) says where it happened.
namespace tolvar {
void install_crash_trace();
}
