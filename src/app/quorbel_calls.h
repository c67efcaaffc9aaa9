// The server's automation methods, typed as the commands use them. Every
// call goes through ServerApp by name; by-reference arguments that a command
// reads back are passed as Variant variables.
#pragma once

#include <cstdint>
#include <string>

#include "automation/automation.h"

namespace tarnvel {

class QuorbelCalls {
 public:
  explicit QuorbelCalls(AutomationObject& server_app) : app_(server_app) {}

  std::string ControlGetInfo();
  void ControlFlush();
  int32_t NewsGrpCount();
  std::string NewsGrpName(int32_t index);
  int32_t NewsGrpOpen(const std::string& group);
  void NewsGrpClose(int32_t handle);
  int32_t NewsArtCount(int32_t handle);
  int32_t NewsArtNoMin(int32_t handle);
  int32_t NewsArtNoMax(int32_t handle);
  std::string NewsArtText(int32_t handle, int32_t number);
  // As NewsArtText with the number passed by reference, as scoretest does.
  std::string NewsArtText(int32_t handle, Variant& number);
  std::string NewsArtTextExport(int32_t handle, int32_t number);
  // How the server takes a message: "-ih" and "-na" of the import.
  struct ImportFlags {
    bool ignore_history = false;  // store it even when its Message-ID is known
    bool only_existing = false;   // store it only into groups that exist
  };
  bool NewsImport(const std::string& article, const std::string& groups, ImportFlags flags);
  // The variables hold their values as they stand after the call.
  bool NewsLocateMID(Variant& message_id, Variant& group, Variant& number);
  bool NewsDeleteByMID(Variant& message_id);
  std::string NewsScoreListFor(const std::string& group);
  int32_t NewsScoreTest(Variant& group, const std::string& article, Variant& match_list);

  // Calls in flight: posted now, their results taken later in the order
  // posted (a call's failure is raised when its result is taken).
  void PostNewsArtText(int32_t handle, int32_t number);
  void PostNewsArtTextExport(int32_t handle, int32_t number);
  void PostNewsImport(std::string article, const std::string& groups, ImportFlags flags);
  std::string TakeText();
  bool TakeBoolean();
  size_t Posted() const { return app_.Posted(); }
  void DropAnswers() { app_.DropAnswers(); }

  // Asks the server to refuse, unrun, every call after one that fails;
  // false when the server does not know how.
  bool ControlHaltOnError(bool halt);

 private:
  AutomationObject& app_;
};

}  // namespace tarnvel
