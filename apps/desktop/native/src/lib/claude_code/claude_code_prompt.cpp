/*
 * Bridges a page's call to run_claude_cli: arguments are read on the calling thread, the run
 * happens on a blocking thread, and the responder carries the outcome back.
 */
#include "claude_code_prompt.hpp"

#include <exception>

#include "claude_request.hpp"
#include "run_claude_cli.hpp"
#include "shell/worker_pool.hpp"

namespace tolvar::claude_code {

void claude_code_prompt(shell::Invocation& call) {
  shell::Responder responder = call.responder;
  try {
    std::string system = call.arg<std::string>("system");
    std::string prompt = call.arg<std::string>("prompt");
    std::string model = call.arg<std::string>("model");
    std::string bin = call.arg<std::string>("bin");
    shell::Channel channel = call.channel("onChunk");
    // The lambda owns copies of all it uses, because this function returns while the tool may
    // still be running.
    shell::async::spawn_blocking([candidates = claude_candidates(bin), model = std::move(model),
                                  system = std::move(system), prompt = std::move(prompt), channel, responder] {
      // The outer catch cannot see exceptions thrown on the pool's thread, so the run needs its
      // own to still answer the page.
      try {
        std::optional<std::string> error = run_claude_cli(
            candidates, model, system, prompt, [&channel](std::string text) { channel.send(std::move(text)); });
        if (error) responder.reject(std::move(*error));
        else responder.resolve(nullptr);
      } catch (const std::exception& e) {
        responder.reject(e.what());
      }
    });
  } catch (const std::exception& e) {
    // A malformed call, or no thread left to run the tool on.
    responder.reject(e.what());
  }
}

}  // namespace tolvar::claude_code
