#include "automation/automation.h"

namespace tarnvel {

Variant AutomationObject::Call(std::string_view method, std::initializer_list<Arg> args) {
  std::vector<Variant> values;
  values.reserve(args.size());
  for (const Arg& arg : args) values.push_back(arg.value);
  Variant result = Invoke(method, values);
  size_t i = 0;
  for (const Arg& arg : args) {
    if (arg.ref != nullptr && i < values.size()) *arg.ref = std::move(values[i]);
    ++i;
  }
  return result;
}

}  // namespace tarnvel
