#include "test_commands.hpp"

#include "shell/app.hpp"
#include "shell/worker_pool.hpp"

namespace tolvar {

bool test_command(shell::Invocation& call) {
  if (call.command == "__test_channel_burst") {
    int64_t count = call.arg<int64_t>("count");
    shell::Channel channel = call.channel("onMessage");
    shell::async::spawn([count, channel, responder = call.responder] {
      for (int64_t i = 0; i < count; ++i) channel.send(i);
      responder.resolve(count);
    });
    return true;
  }
  if (call.command == "__test_echo") {
    // Answered from a worker thread, like every disk command.
    shell::async::spawn([value = call.args.value("value", shell::Json()), responder = call.responder] {
      responder.resolve(value);
    });
    return true;
  }
  if (call.command == "__test_emit") {
    call.app->emit(call.arg<std::string>("event"), call.args.value("payload", shell::Json()));
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace tolvar
