// The one error base of the program. Every error that may end a command
// derives from Exception; the program's top level catches it once and writes
// the error report from Kind() and Message().
#pragma once

#include <exception>
#include <string>

namespace tarnvel {

class Exception : public std::exception {
 public:
  Exception(std::string kind, std::string message)
      : kind_(std::move(kind)), message_(std::move(message)) {}

  // The error class's name, as the error report prints it ("EPCRE", ...).
  const std::string& Kind() const { return kind_; }
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string kind_;
  std::string message_;
};

// A text that should be a whole number and is not.
class EConvertError : public Exception {
 public:
  explicit EConvertError(std::string message)
      : Exception("EConvertError", std::move(message)) {}
};

// A file that cannot be opened or read.
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(std::string message)
      : Exception("EFOpenError", std::move(message)) {}
  // "Datei <path> kann nicht geöffnet werden"
  static EFOpenError ForPath(const std::string& path);
};

// A file that was opened but whose bytes could not be read to their end: a
// failing read, or compressed data that is damaged or cut short.
class EReadError : public Exception {
 public:
  explicit EReadError(std::string message)
      : Exception("EReadError", std::move(message)) {}
  // "Datei <path> kann nicht gelesen werden: <reason>"
  static EReadError ForPath(const std::string& path, const std::string& reason);
};

// Standard output could not be written (full disk, closed pipe).
class EInOutError : public Exception {
 public:
  explicit EInOutError(std::string message)
      : Exception("EInOutError", std::move(message)) {}
};

}  // namespace tarnvel
