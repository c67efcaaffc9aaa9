#include "app/error_report.h"

#include <cstdint>
#include <cstdio>

namespace tarnvel {
namespace {

constexpr size_t kMaxReport = 1024;

// A stable stand-in for the address of the failing code: derived from the
// error's kind, so the same error always shows the same value.
uint32_t LocationOf(std::string_view kind) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : kind) hash = (hash ^ c) * 16777619u;
  return 0x00400000u | (hash & 0x000FFFF0u);
}

}  // namespace

std::string FormatErrorReport(std::string_view kind, std::string_view module, std::string_view message) {
  char location[16];
  std::snprintf(location, sizeof location, "%.8X", static_cast<unsigned>(LocationOf(kind)));
  std::string report = "Exception ";
  report.append(kind).append(" in Modul ").append(module).append(" bei ").append(location).append(".\n");
  report.append(message);
  if (!message.empty() && message.back() != '.') report.push_back('.');
  if (report.size() > kMaxReport) report.resize(kMaxReport);
  return report;
}

}  // namespace tarnvel
