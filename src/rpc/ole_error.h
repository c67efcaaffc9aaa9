// Failure codes of automation calls and their texts: one table for client
// and server, used both when the object is created and for failed calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tarnvel {

enum class OleCode : uint32_t {
  kTypeMismatch = 0x80020005,        // a value that cannot be converted
  kUnknownName = 0x80020006,         // the object has no method of that name
  kException = 0x80020009,           // the server signalled an error
  kBadParamCount = 0x8002000E,       // wrong number of arguments
  kDisconnected = 0x80010108,        // the server went away during a call
  kClassNotRegistered = 0x80040154,  // no registration for the identifier
  kServerExecFailure = 0x80080005,   // the server could not be started
};

// The system text for a code, as the table has it; none for an unknown code.
std::optional<std::string> OleSystemMessage(uint32_t code);

// A text with trailing blanks, control characters and full stops removed.
std::string TrimMessage(std::string_view text);

// A failed creation or a failed call.
class EOleError : public Exception {
 public:
  EOleError(uint32_t code, std::string message)
      : Exception("EOleError", std::move(message)), code_(code) {}

  uint32_t code() const { return code_; }

  // A failed call: the table's text for the code, trimmed, or
  // "OLE-Fehler %.8x" for a code without text.
  static EOleError FromCode(OleCode code);
  static EOleError FromCode(uint32_t code);
  // The object has no method of that name.
  static EOleError UnknownMethod(std::string_view method);
  // The server signalled an error with this description.
  static EOleError ServerError(std::string_view description);
  // A call of `method` that the server answered with an error: an unknown
  // name as the object's own text, else the server's description, else the
  // text for the code.
  static EOleError CallFailed(uint32_t code, std::string_view description,
                              std::string_view method);

 private:
  uint32_t code_;
};

// The text printed after "ERROR: " when the object cannot be created: the
// table's text, trimmed, or "OLE-Fehler %.8X" (upper-case hex digits).
std::string CreationFailureText(uint32_t code);

}  // namespace tarnvel
