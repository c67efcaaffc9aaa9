/*
 * Implements Variant's reading side. type() maps the held alternative's index to Type, and each As
 * method switches on it. Empty and null read as zero values, and integers and booleans convert
 * freely. A text that is not a number (or, for booleans, the word true or false) raises a
 * type-mismatch EOleError.
 */
#include "rpc/variant.h"

#include "rpc/ole_error.h"
#include "base/convert.h"

namespace tarnvel {

Variant Variant::Null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

// The indices follow the order of the alternatives in value_: monostate, NullTag, int32_t, bool,
// string. Reordering them there breaks every case here.
Variant::Type Variant::type() const {
  switch (value_.index()) {
    case 0: return Type::kEmpty;
    case 1: return Type::kNull;
    case 2: return Type::kInteger;
    case 3: return Type::kBoolean;
    default: return Type::kString;
  }
}

int32_t Variant::AsInteger() const {
  switch (type()) {
    case Type::kEmpty:
    case Type::kNull: return 0;
    case Type::kInteger: return integer();
    case Type::kBoolean: return boolean() ? -1 : 0;
    case Type::kString:
      if (auto value = TryStrToInt(string())) return *value;
      break;
  }
  throw EOleError::FromCode(OleCode::kTypeMismatch);
}

bool Variant::AsBoolean() const {
  switch (type()) {
    case Type::kEmpty:
    case Type::kNull: return false;
    case Type::kInteger: return integer() != 0;
    case Type::kBoolean: return boolean();
    case Type::kString: {
      const std::string& s = string();
      // Setting bit 0x20 folds ASCII case, so "TRUE" and "tRuE" match. Any other text, such as
      // "-3", goes to TryStrToInt and is true when it is non-zero.
      if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' &&
          (s[2] | 0x20) == 'u' && (s[3] | 0x20) == 'e')
        return true;
      if (s.size() == 5 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'a' &&
          (s[2] | 0x20) == 'l' && (s[3] | 0x20) == 's' && (s[4] | 0x20) == 'e')
        return false;
      if (auto value = TryStrToInt(s)) return *value != 0;
      break;
    }
  }
  throw EOleError::FromCode(OleCode::kTypeMismatch);
}

std::string Variant::AsString() const {
  switch (type()) {
    case Type::kEmpty:
    case Type::kNull: return std::string();
    case Type::kInteger: return std::to_string(integer());
    case Type::kBoolean: return boolean() ? "True" : "False";
    case Type::kString: return string();
  }
  // Reached only for a Type value outside the switch above.
  return std::string();
}

}  // namespace tarnvel
