/*
 * Wraps each server automation method in a typed method that calls it by name through the shared
 * AutomationObject and converts the result. Handles and names the server takes by reference go in
 * temporary Variants, and their new values are dropped. The Variant& overloads let callers read
 * those values back. The Post methods send the same calls without waiting. TakeText or TakeBoolean
 * must then be called once per posted call, in posting order, and all answers taken or dropped
 * before any direct call, since Call throws while answers are pending.
 */
#include "app/quorbel_calls.h"

#include "rpc/ole_error.h"

namespace tarnvel {

std::string QuorbelCalls::ControlGetInfo() { return app_.Call("ControlGetInfo").AsString(); }

void QuorbelCalls::ControlFlush() { app_.Call("ControlFlush"); }

int32_t QuorbelCalls::NewsGrpCount() { return app_.Call("NewsGrpCount").AsInteger(); }

std::string QuorbelCalls::NewsGrpName(int32_t index) {
  return app_.Call("NewsGrpName", {Arg::Val(index)}).AsString();
}

int32_t QuorbelCalls::NewsGrpOpen(const std::string& group) {
  // The name is passed by reference through a temporary; whatever the server leaves in it is
  // discarded.
  Variant name(group);
  return app_.Call("NewsGrpOpen", {Arg::Ref(name)}).AsInteger();
}

void QuorbelCalls::NewsGrpClose(int32_t handle) {
  Variant h(handle);
  app_.Call("NewsGrpClose", {Arg::Ref(h)});
}

int32_t QuorbelCalls::NewsArtCount(int32_t handle) {
  Variant h(handle);
  return app_.Call("NewsArtCount", {Arg::Ref(h)}).AsInteger();
}

int32_t QuorbelCalls::NewsArtNoMin(int32_t handle) {
  Variant h(handle);
  return app_.Call("NewsArtNoMin", {Arg::Ref(h)}).AsInteger();
}

int32_t QuorbelCalls::NewsArtNoMax(int32_t handle) {
  Variant h(handle);
  return app_.Call("NewsArtNoMax", {Arg::Ref(h)}).AsInteger();
}

std::string QuorbelCalls::NewsArtText(int32_t handle, int32_t number) {
  Variant h(handle);
  Variant result = app_.Call("NewsArtText", {Arg::Ref(h), Arg::Val(number)});
  // A string result is taken out of the Variant with TakeString; a result of any other type is
  // converted by AsString.
  if (result.type() == Variant::Type::kString) return std::move(result).TakeString();
  return result.AsString();
}

std::string QuorbelCalls::NewsArtText(int32_t handle, Variant& number) {
  Variant h(handle);
  // The number goes by reference, so after the call the caller's Variant holds whatever value the
  // server left in it.
  return app_.Call("NewsArtText", {Arg::Ref(h), Arg::Ref(number)}).AsString();
}

std::string QuorbelCalls::NewsArtTextExport(int32_t handle, int32_t number) {
  Variant h(handle);
  Variant result = app_.Call("NewsArtTextExport", {Arg::Ref(h), Arg::Val(number)});
  if (result.type() == Variant::Type::kString) return std::move(result).TakeString();
  return result.AsString();
}

bool QuorbelCalls::NewsImport(const std::string& article, const std::string& groups,
                              ImportFlags flags) {
  Variant text(article);
  Variant group_list(groups);
  // After the text and the groups, the flags follow as plain values in the order ignore_history,
  // then only_existing.
  return app_
      .Call("NewsImport", {Arg::Ref(text), Arg::Ref(group_list), Arg::Val(flags.ignore_history),
                           Arg::Val(flags.only_existing)})
      .AsBoolean();
}

bool QuorbelCalls::NewsLocateMID(Variant& message_id, Variant& group, Variant& number) {
  return app_.Call("NewsLocateMID", {Arg::Ref(message_id), Arg::Ref(group), Arg::Ref(number)})
      .AsBoolean();
}

bool QuorbelCalls::NewsDeleteByMID(Variant& message_id) {
  return app_.Call("NewsDeleteByMID", {Arg::Ref(message_id)}).AsBoolean();
}

std::string QuorbelCalls::NewsScoreListFor(const std::string& group) {
  return app_.Call("NewsScoreListFor", {Arg::Val(group)}).AsString();
}

int32_t QuorbelCalls::NewsScoreTest(Variant& group, const std::string& article, Variant& match_list) {
  return app_.Call("NewsScoreTest", {Arg::Ref(group), Arg::Val(article), Arg::Ref(match_list)})
      .AsInteger();
}

void QuorbelCalls::PostNewsArtText(int32_t handle, int32_t number) {
  // Posted arguments are plain values, because no by-reference value comes back from a posted
  // call.
  app_.Post("NewsArtText", {Variant(handle), Variant(number)});
}

void QuorbelCalls::PostNewsArtTextExport(int32_t handle, int32_t number) {
  app_.Post("NewsArtTextExport", {Variant(handle), Variant(number)});
}

void QuorbelCalls::PostNewsImport(std::string article, const std::string& groups,
                                  ImportFlags flags) {
  // The article, received by value, is handed on with std::move.
  app_.Post("NewsImport", {Variant(std::move(article)), Variant(groups), Variant(flags.ignore_history),
                           Variant(flags.only_existing)});
}

std::string QuorbelCalls::TakeText() {
  // Takes the answer of the oldest posted call; if that call failed, its failure is raised here.
  Variant result = app_.TakeAnswer();
  if (result.type() == Variant::Type::kString) return std::move(result).TakeString();
  return result.AsString();
}

bool QuorbelCalls::TakeBoolean() { return app_.TakeAnswer().AsBoolean(); }

bool QuorbelCalls::ControlHaltOnError(bool halt) {
  try {
    return app_.Call("ControlHaltOnError", {Arg::Val(halt)}).AsBoolean();
  } catch (const EOleError& error) {
    // Only an unknown-name error becomes false, meaning the server lacks the method; every other
    // failure is rethrown.
    if (error.code() == static_cast<uint32_t>(OleCode::kUnknownName)) return false;
    throw;
  }
}

}  // namespace tarnvel
