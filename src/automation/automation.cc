/*
 * Carries out calls on an automation object. Call copies the argument values into a vector, lets
 * Invoke run the call, then writes the updated values back into the by-reference variables. The
 * default posted-call path runs each call at once and queues its value or exception. TakeAnswer
 * then returns or rethrows each one in posting order, while posted_ counts the answers not yet
 * taken.
 */
#include "automation/automation.h"

#include <stdexcept>

namespace tarnvel {

Variant AutomationObject::Call(std::string_view method, std::initializer_list<Arg> args) {
  // While posted answers are pending a direct call throws logic_error, so TakeAnswer or
  // DropAnswers must come first.
  if (posted_ != 0) throw std::logic_error("a call while posted calls wait for answers");
  std::vector<Variant> values;
  values.reserve(args.size());
  for (const Arg& arg : args) values.push_back(arg.value);
  Variant result = Invoke(method, values);
  size_t i = 0;
  for (const Arg& arg : args) {
    // The write-back stops at values.size(), so if Invoke shrinks the vector the remaining
    // variables are left unchanged.
    if (arg.ref != nullptr && i < values.size()) *arg.ref = std::move(values[i]);
    ++i;
  }
  return result;
}

void AutomationObject::Post(std::string_view method, std::vector<Variant> args) {
  PostCall(method, args);
  // The count rises only after PostCall returns, so a PostCall that throws is not counted.
  ++posted_;
}

Variant AutomationObject::TakeAnswer() {
  if (posted_ == 0) throw std::logic_error("no call posted");
  --posted_;
  return TakeCallAnswer();
}

void AutomationObject::DropAnswers() {
  DropCallAnswers();
  // The count is set to zero whatever DropCallAnswers did.
  posted_ = 0;
}

void AutomationObject::PostCall(std::string_view method, std::vector<Variant>& args) {
  Answer answer;
  try {
    answer.value = Invoke(method, args);
  } catch (...) {
    // The failure is stored rather than thrown, so it comes out of TakeCallAnswer and not out of
    // Post.
    answer.failure = std::current_exception();
  }
  answers_.push_back(std::move(answer));
}

Variant AutomationObject::TakeCallAnswer() {
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  if (answer.failure) std::rethrow_exception(answer.failure);
  return std::move(answer.value);
}

void AutomationObject::DropCallAnswers() { answers_.clear(); }

}  // namespace tarnvel
