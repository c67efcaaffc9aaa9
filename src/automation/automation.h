// Late-bound automation objects: a method is named on every call, arguments
// are positional, and by-reference arguments are read back after the call.
#pragma once

#include <deque>
#include <exception>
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
  // failure raises EOleError with the text the caller prints. No posted
  // call may wait for its answer.
  Variant Call(std::string_view method, std::initializer_list<Arg> args = {});

  // Calls in flight: Post sends a call now, TakeAnswer gives the result of
  // the oldest call posted and not yet taken (raising its failure there,
  // not before). The server sees the calls in the order posted. By-reference
  // values do not come back from posted calls.
  void Post(std::string_view method, std::vector<Variant> args);
  Variant TakeAnswer();
  // Calls posted whose answers have not been taken.
  size_t Posted() const { return posted_; }
  // The answers to every call posted and not taken are not wanted.
  void DropAnswers();

 protected:
  // Carries out one call. `args` holds the values going in; on return it
  // holds every argument's value after the call (one per argument).
  virtual Variant Invoke(std::string_view method, std::vector<Variant>& args) = 0;

  // Calls in flight. An object that cannot keep calls in flight leaves
  // these be: each posted call is then carried out at once and its result
  // (or failure) kept until it is taken.
  virtual void PostCall(std::string_view method, std::vector<Variant>& args);
  virtual Variant TakeCallAnswer();
  virtual void DropCallAnswers();

 private:
  // Results of posted calls carried out at once: a value or a failure.
  struct Answer {
    Variant value;
    std::exception_ptr failure;
  };
  std::deque<Answer> answers_;
  size_t posted_ = 0;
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

// The same without ever starting a server: the object of one that answers
// now, or "Server execution failed" (for a caller that must not leave a
// server running behind it, such as the shell's completion).
std::unique_ptr<AutomationObject> ConnectOleObject(std::string_view prog_id,
                                                   const std::string& program_dir);

}  // namespace tarnvel
