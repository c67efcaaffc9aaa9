// Placeholder until the socket client lands: nothing is registered.
#include "automation/automation.h"
#include "automation/ole_error.h"

namespace tarnvel {

void AutomationInitialize() {}
void AutomationUninitialize() {}

std::unique_ptr<AutomationObject> CreateOleObject(std::string_view, const std::string&) {
  throw EOleError::FromCode(OleCode::kClassNotRegistered);
}

}  // namespace tarnvel
