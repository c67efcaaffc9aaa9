/*
 * Turns automation failure codes into EOleError exceptions and texts. OleSystemMessage looks a
 * code up in a fixed table, and TrimMessage strips the endings of table and server texts. The
 * EOleError factories pick a text in this order: one naming the method for an unknown name, then
 * the server's description, then the table's text, then a hex fallback. CreationFailureText uses
 * the same table but writes the fallback with upper-case digits.
 */
#include "rpc/ole_error.h"

#include <cstdio>

namespace tarnvel {
namespace {

struct CodeText {
  OleCode code;
  const char* text;
};

// The system's texts for the codes this layer raises.
constexpr CodeText kCodeTexts[] = {
    {OleCode::kTypeMismatch, "Type mismatch."},
    {OleCode::kUnknownName, "Unknown name."},
    {OleCode::kException, "Exception occurred."},
    {OleCode::kBadParamCount, "Invalid number of parameters."},
    {OleCode::kDisconnected, "The object invoked has disconnected from its clients."},
    {OleCode::kClassNotRegistered, "Class not registered"},
    {OleCode::kServerExecFailure, "Server execution failed"},
};

// Writes eight zero-padded hex digits after the prefix; 0xABCD gives "OLE-Fehler 0000abcd" or
// "OLE-Fehler 0000ABCD". That is at most 19 characters plus the terminator, well inside the
// buffer.
std::string HexCode(uint32_t code, bool upper_case) {
  char buffer[32];
  if (upper_case) {
    std::snprintf(buffer, sizeof buffer, "OLE-Fehler %.8X", static_cast<unsigned>(code));
  } else {
    std::snprintf(buffer, sizeof buffer, "OLE-Fehler %.8x", static_cast<unsigned>(code));
  }
  return buffer;
}

}  // namespace

// A linear scan of the table. nullopt for any other code is what sends callers to the hex
// fallback.
std::optional<std::string> OleSystemMessage(uint32_t code) {
  for (const CodeText& entry : kCodeTexts) {
    if (static_cast<uint32_t>(entry.code) == code) return std::string(entry.text);
  }
  return std::nullopt;
}

// Walks back from the end over every byte at or below space and every full stop, so "Type
// mismatch. " becomes "Type mismatch". Inner stops stay, and an all-dots text becomes empty.
std::string TrimMessage(std::string_view text) {
  size_t end = text.size();
  while (end > 0) {
    const unsigned char c = static_cast<unsigned char>(text[end - 1]);
    if (c > ' ' && c != '.') break;
    --end;
  }
  return std::string(text.substr(0, end));
}

EOleError EOleError::FromCode(OleCode code) { return FromCode(static_cast<uint32_t>(code)); }

EOleError EOleError::FromCode(uint32_t code) {
  if (auto text = OleSystemMessage(code)) return EOleError(code, TrimMessage(*text));
  return EOleError(code, HexCode(code, false));
}

EOleError EOleError::UnknownMethod(std::string_view method) {
  return EOleError(static_cast<uint32_t>(OleCode::kUnknownName),
                   "Die Methode '" + std::string(method) +
                       "' wird vom Automatisierungsobjekt nicht unterstützt");
}

EOleError EOleError::ServerError(std::string_view description) {
  return EOleError(static_cast<uint32_t>(OleCode::kException), TrimMessage(description));
}

// An unknown name always takes the method-naming text, even when the server sent a description. An
// empty description falls through to the code's own text.
EOleError EOleError::CallFailed(uint32_t code, std::string_view description,
                                std::string_view method) {
  if (code == static_cast<uint32_t>(OleCode::kUnknownName)) return UnknownMethod(method);
  if (!description.empty()) return EOleError(code, TrimMessage(description));
  return FromCode(code);
}

// Like FromCode, but the text is a plain string for the creation message rather than an exception.
std::string CreationFailureText(uint32_t code) {
  if (auto text = OleSystemMessage(code)) return TrimMessage(*text);
  return HexCode(code, true);
}

}  // namespace tarnvel
