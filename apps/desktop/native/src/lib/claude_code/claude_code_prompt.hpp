#pragma once
// The native command claude_code_prompt {system, prompt, model, bin, onChunk}: runs the Claude Code tool
// once and streams its standard output on the channel; answers null when the tool ends with exit code 0,
// else rejects with a French error text.
#include "shell/invocation.hpp"

namespace tolvar::claude_code {

// On a worker of the shell's pool: decodes the arguments (rejecting a bad call before anything runs),
// then hands the run to the pool for blocking work and returns, so no worker waits on the tool.
void claude_code_prompt(shell::Invocation& call);

}  // namespace tolvar::claude_code
