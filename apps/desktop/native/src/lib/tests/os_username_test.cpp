/*
 * Feeds os_username a lookup over a map in place of the process environment, to pin down that
 * USER, USERNAME and LOGNAME are tried in that order and that an empty string comes back when none
 * gives an answer.
 */
#include "os_username.hpp"

#include <gtest/gtest.h>

#include <map>

TEST(OsUsername, FirstSetValidVariableInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  } cases[] = {
      {{{"USER", "ana"}, {"USERNAME", "bob"}, {"LOGNAME", "cy"}}, "ana"},
      {{{"USERNAME", "bob"}, {"LOGNAME", "cy"}}, "bob"},
      {{{"LOGNAME", "cy"}}, "cy"},
      {{}, ""},
      // Set but empty still wins.
      {{{"USER", ""}, {"USERNAME", "bob"}}, ""},
      // Not valid UTF-8: skipped, the next one answers.
      {{{"USER", "ana\xff"}, {"USERNAME", "bob"}}, "bob"},
      {{{"USER", "\xc3"}, {"USERNAME", "\xff"}, {"LOGNAME", "élodie"}}, "élodie"},
      {{{"USER", " spaced "}}, " spaced "},
  };
  for (const auto& c : cases) {
    // nullopt stands for an unset variable and passes the search on to the next name, while an
    // empty string ends it.
    auto got = tolvar::os_username([&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(got, c.want);
  }
}
