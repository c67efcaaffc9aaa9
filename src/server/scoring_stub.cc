// No score rules yet: every group has none and every article scores 0.
#include "server/scoring.h"

namespace tarnvel {

std::string ScoreListFor(const std::filesystem::path&, std::string_view) { return std::string(); }

int32_t ScoreTest(const std::filesystem::path&, std::string&, std::string_view, std::string&,
                  Logger&) {
  return 0;
}

}  // namespace tarnvel
