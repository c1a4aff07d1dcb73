#pragma once
// Where the file-system plug-in may reach: the page names paths relative to the Documents folder, and every
// path is tested against the scope's glob patterns twice, once as written and once with its links resolved,
// so neither ".." tricks nor a symbolic link can lead outside.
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

// What to do with a symbolic link as the path's last component.
enum class FinalLink {
  Follow,  // the call acts on what the link names (reading, writing, listing, watching)
  Keep,    // the call acts on the link itself (stat, remove)
};

struct ResolvedPath {
  std::string lexical;  // absolute, normalised as written: what events and messages show
  std::string real;     // with every link resolved (the last one per FinalLink): what the call touches
};

class PathScope {
 public:
  PathScope(ScopeRules rules, std::string documents_dir);

  // Joins a page path to the Documents folder (an absolute path stays as it is) and checks it; throws FsError
  // "forbidden path: <joined path>" when the path holds NUL or a ".." segment or lies outside the scope.
  ResolvedPath resolve(std::string_view page_path, FinalLink final_link) const;

  // The scope test alone, on an absolute normalised path, "$DOCUMENT" standing for the given folder.
  bool allows(const std::string& absolute_path, const std::string& documents) const;

  const std::string& documents_dir() const { return documents_; }

 private:
  ScopeRules rules_;
  std::string documents_;
  std::string documents_real_;
};

// Splits on "/" and drops empty and "." components.
std::vector<std::string> split_path(std::string_view path);
std::string join_components(const std::vector<std::string>& components);

// Resolves symbolic links component by component; components that do not exist are kept as written.
// Throws FsError on a link loop.
std::string resolve_links(const std::string& absolute_path, FinalLink final_link);

// The user's Documents folder: the XDG Documents directory, or "$HOME/Documents" when none is configured.
std::string user_documents_dir();

}  // namespace shell::fs
