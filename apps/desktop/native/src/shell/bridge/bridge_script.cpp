#include "shell/bridge/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "shell/bridge/bridge_page_source.hpp"

namespace shell::bridge {

std::string page_script(const std::string& key, size_t piece_units, const std::string& global,
                        const std::string& handler) {
  // The values go in as JSON, so that no name or key can end the script's strings early.
  const nlohmann::json config = {{"global", global}, {"handler", handler}, {"key", key}, {"piece", piece_units}};
  std::string source = "(function () {\n";
  source += kBridgePageSource;
  source += "\ninstallBridge(window, " + config.dump() + ");\n})();";
  return source;
}

}  // namespace shell::bridge
