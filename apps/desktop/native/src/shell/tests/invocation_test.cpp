// A channel argument is recognised by the marker the program's configuration names, and only by it.
#include <gtest/gtest.h>

#include <string>

#include "shell/invocation.hpp"

namespace {

struct Case {
  const char* name;
  std::string marker;
  shell::Json arg;
  bool bound;  // false: the call is refused with the bridge's argument error
};

TEST(InvocationChannel, TheConfiguredMarkerNamesAChannel) {
  const Case cases[] = {
      {"the configured marker", "__appChannel__", {{"__appChannel__", 7u}}, true},
      {"another program's marker", "__appChannel__", {{"__otherChannel__", 7u}}, false},
      {"a marker holding no id", "__appChannel__", {{"__appChannel__", "7"}}, false},
      {"a plain value", "__appChannel__", 7u, false},
      {"no marker configured", "", {{"__appChannel__", 7u}}, false},
  };
  for (const Case& c : cases) {
    shell::Invocation call;
    call.key = call.command = "stream";
    call.args = {{"onChunk", c.arg}};
    call.channel_marker = c.marker;
    uint64_t bound_id = 0;
    call.bind_channel = [&](uint64_t id) {
      bound_id = id;
      return shell::Channel(id, [](uint64_t, std::string) {});
    };
    if (c.bound) {
      EXPECT_EQ(call.channel("onChunk").id(), 7u) << c.name;
      EXPECT_EQ(bound_id, 7u) << c.name;
    } else {
      EXPECT_THROW(call.channel("onChunk"), shell::ArgsError) << c.name;
      EXPECT_EQ(bound_id, 0u) << c.name;
    }
  }
}

}  // namespace
