// An automation value: empty, null, 32-bit integer, boolean or 8-bit text.
// Texts are bytes; any byte value travels unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tarnvel {

class Variant {
 public:
  enum class Type { kEmpty, kNull, kInteger, kBoolean, kString };

  Variant() = default;
  Variant(int32_t value) : value_(value) {}                  // NOLINT: implicit on purpose
  Variant(bool value) : value_(value) {}                     // NOLINT
  Variant(std::string value) : value_(std::move(value)) {}   // NOLINT
  Variant(const char* value) : value_(std::string(value)) {} // NOLINT
  static Variant Null();

  Type type() const;
  bool IsEmptyOrNull() const { return type() == Type::kEmpty || type() == Type::kNull; }

  // Conversions as the callers take results: empty and null read as 0,
  // false and the empty text; a boolean reads as -1/0; a non-zero number is
  // true; a text converts to a number only when it is one. A value that
  // cannot be converted raises EOleError (type mismatch).
  int32_t AsInteger() const;
  bool AsBoolean() const;
  std::string AsString() const;

  // The stored value without conversion (valid only for the matching type).
  int32_t integer() const { return std::get<int32_t>(value_); }
  bool boolean() const { return std::get<bool>(value_); }
  const std::string& string() const { return std::get<std::string>(value_); }
  // Moves the text out of a string value.
  std::string TakeString() && { return std::move(std::get<std::string>(value_)); }

  bool operator==(const Variant&) const = default;

 private:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  std::variant<std::monostate, NullTag, int32_t, bool, std::string> value_;
};

}  // namespace tarnvel
