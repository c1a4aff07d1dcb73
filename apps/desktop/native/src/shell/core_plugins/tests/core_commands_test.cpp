// Runs with HOME and the XDG folders inside the build folder, from /tmp (set by ctest).
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/core_plugins/core_commands.hpp"

namespace shell::core_plugins {
namespace {

using nlohmann::json;

const AppInfo kApp{"Tolvar Notes", "0.8.5", "io.tolvar.notes"};

// Folds the three outcomes of a call into one string, so the table needs a single expected column:
// the JSON text of a result, "not found" for nullopt, or the text of a CommandError. An area other
// than "app" goes to call_path.
std::string run(std::string_view area, std::string_view command, const json& args) {
  try {
    auto r = area == "app" ? call_app(command, args, kApp) : call_path(command, args, kApp);
    return r ? r->dump() : "not found";
  } catch (const CommandError& e) {
    return e.what();
  }
}

TEST(CoreCommands, AppAndPathCommandsAsOneTable) {
  // HOME must be set: getenv gives null otherwise, and a std::string cannot be built from null.
  const std::string home = std::getenv("HOME");
  // In the normalize row ../a/../../b, the first .. after a cancels it, the next has nothing left
  // to cancel and stays, giving ../../b. In resolve an absolute piece drops what came before it,
  // so a, /x, y gives /x/y.
  struct Case {
    const char* area;
    const char* command;
    // A bare {} makes a JSON null rather than an empty object, so those rows also check calls
    // without arguments; the row for a missing path spells out json::object().
    json args;
    std::string expected;
  } cases[] = {
      {"app", "name", {}, "\"Tolvar Notes\""},
      {"app", "version", {}, "\"0.8.5\""},
      {"app", "identifier", {}, "\"io.tolvar.notes\""},
      {"app", "shell_version", {}, "\"" + std::string(kShellVersion) + "\""},
      {"app", "register_listener", {}, "not found"},
      {"app", "Name", {}, "not found"},
      {"path", "basename", {{"path", "/a/b/note.md"}}, "\"note.md\""},
      {"path", "basename", {{"path", "/a/b/note.md"}, {"ext", ".md"}}, "\"note\""},
      {"path", "basename", {{"path", "/a/b/"}}, "\"b\""},
      {"path", "dirname", {{"path", "/a/b/note.md"}}, "\"/a/b\""},
      {"path", "dirname", {{"path", "note.md"}}, "\".\""},
      {"path", "dirname", {{"path", "/note.md"}}, "\"/\""},
      {"path", "extname", {{"path", "a/notes.MD"}}, "\"MD\""},
      {"path", "extname", {{"path", "a/.bashrc"}}, "\"\""},
      {"path", "extname", {{"path", "a/archive.tar.gz"}}, "\"gz\""},
      {"path", "is_absolute", {{"path", "/x"}}, "true"},
      {"path", "is_absolute", {{"path", "x/y"}}, "false"},
      {"path", "normalize", {{"path", "/a/./b/../c//d"}}, "\"/a/c/d\""},
      {"path", "normalize", {{"path", "../a/../../b"}}, "\"../../b\""},
      {"path", "normalize", {{"path", "/../x"}}, "\"/x\""},
      {"path", "normalize", {{"path", ""}}, "\".\""},
      {"path", "join", {{"paths", {"TolvarNotes", "sub/", "../a.md"}}}, "\"TolvarNotes/a.md\""},
      {"path", "resolve", {{"paths", {"a", "b/../c"}}}, "\"/tmp/a/c\""},
      {"path", "resolve", {{"paths", {"a", "/x", "y"}}}, "\"/x/y\""},
      {"path", "resolve_directory", {{"directory", "document"}, {"path", "TolvarNotes"}},
       "\"" + home + "/Documents/TolvarNotes\""},
      {"path", "resolve_directory", {{"directory", "appData"}}, "\"" + home + "/.local/share/io.tolvar.notes\""},
      {"path", "resolve_directory", {{"directory", "appConfig"}}, "\"" + home + "/.config/io.tolvar.notes\""},
      {"path", "resolve_directory", {{"directory", "nowhere"}},
       "invalid args `directory` for command `resolve_directory`: unknown folder \"nowhere\""},
      {"path", "basename", json::object(),
       "invalid args `path` for command `basename`: command basename missing required key path"},
      {"path", "join", {{"paths", "a/b"}}, "invalid args `paths` for command `join`: invalid type: string, expected a list"},
      {"path", "join", {{"paths", {"a", 2}}}, "invalid args `paths` for command `join`: invalid type: number, expected a string"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the message names the row that
  // failed.
  for (const auto& c : cases) EXPECT_EQ(c.expected, run(c.area, c.command, c.args)) << c.area << "|" << c.command << " " << c.args.dump();
}

}  // namespace
}  // namespace shell::core_plugins
