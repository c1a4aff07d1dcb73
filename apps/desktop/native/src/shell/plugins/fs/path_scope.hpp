#pragma once
// Where the file-system plug-in may reach: the page names paths relative to the Documents folder, and every
// path is tested against the scope's glob patterns as written (".." refused). Links are not resolved here:
// the disk calls walk the path by handle and refuse any link on the way (beneath.hpp), so what was tested is
// what they reach.
#include <string>
#include <string_view>
#include <vector>

namespace shell::fs {

struct ScopeRules {
  // Patterns such as "$DOCUMENT/Notes/**": "$DOCUMENT" and "$HOME" as a leading component, "**" for any
  // number of components, "*" and "?" inside one component. A denied path wins over an allowed one.
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct ResolvedPath {
  std::string lexical;             // absolute, normalised as written: what events and messages show
  std::string anchor;              // the folder the walk starts from, opened following its links (the user's
                                   // Documents folder, or "/" for a path elsewhere)
  std::vector<std::string> below;  // the components from the anchor to the target, walked by handle
};

class PathScope {
 public:
  // The granted folders (allow patterns without wildcards) that are symbolic links are resolved here, once:
  // a notes folder that is a link to another disk or a synced folder is the user's own set-up, like links
  // above the Documents folder. Paths at and below such a folder are then walked beneath the folder it named
  // at this moment; links anywhere below are refused as everywhere else, and the folder swapped for another
  // link later is not followed.
  PathScope(ScopeRules rules, std::string documents_dir);

  // Joins a page path to the Documents folder (an absolute path stays as it is) and checks it; throws FsError
  // "forbidden path: <joined path>" when the path holds NUL or a ".." segment or lies outside the scope.
  ResolvedPath resolve(std::string_view page_path) const;

  // Whether the path is one of the granted folders themselves (an allow pattern without wildcards).
  bool is_top(const ResolvedPath& path) const;

  // The scope test alone, on an absolute normalised path, "$DOCUMENT" standing for the given folder.
  bool allows(const std::string& absolute_path, const std::string& documents) const;

  const std::string& documents_dir() const { return documents_; }

 private:
  // A granted folder as written, and when it is a link, the folder it named when the scope was granted.
  struct Top {
    std::string lexical;
    std::string real;  // empty: not a link
  };

  ScopeRules rules_;
  std::string documents_;
  std::vector<Top> tops_;
};

// Splits on "/" and drops empty and "." components.
std::vector<std::string> split_path(std::string_view path);
std::string join_components(const std::vector<std::string>& components);

// An absolute path anchored at "/": every component is walked by handle.
ResolvedPath anchored_at_root(const std::string& absolute_path);

// The user's Documents folder: the XDG Documents directory, or "$HOME/Documents" when none is configured.
std::string user_documents_dir();

}  // namespace shell::fs
