// Late-bound automation objects: a method is named on every call, arguments
// are positional, and by-reference arguments are read back after the call.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/variant.h"

namespace tarnvel {

// One argument of a call. A by-reference argument names the caller's variable,
// which holds the value as it stands after the call.
struct Arg {
  static Arg Val(Variant value) { return Arg{std::move(value), nullptr}; }
  static Arg Ref(Variant& variable) { return Arg{variable, &variable}; }

  Variant value;
  Variant* ref = nullptr;
};

class AutomationObject {
 public:
  virtual ~AutomationObject() = default;

  // Calls `method` with the arguments in order and returns its result. A
  // failure raises EOleError with the text the caller prints.
  Variant Call(std::string_view method, std::initializer_list<Arg> args = {});

 protected:
  // Carries out one call. `args` holds the values going in; on return it
  // holds every argument's value after the call (one per argument).
  virtual Variant Invoke(std::string_view method, std::vector<Variant>& args) = 0;
};

// The layer's own start and end for the program's one thread.
void AutomationInitialize();
void AutomationUninitialize();

// Creates the object registered for `prog_id` in the registration found in
// `program_dir` (the directory of the running program), starting its server
// when none answers and a start command is registered. Raises EOleError with
// the creation failure code (class not registered, server execution failed).
std::unique_ptr<AutomationObject> CreateOleObject(std::string_view prog_id,
                                                  const std::string& program_dir);

}  // namespace tarnvel
