// An in-process server object on a temporary store, called the way a
// client calls it.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "server/quorbel_server.h"
#include "support/server_fixture.h"

namespace tarnvel {

inline void PrintTo(const Variant& value, std::ostream* out) {
  switch (value.type()) {
    case Variant::Type::kEmpty: *out << "<empty>"; break;
    case Variant::Type::kNull: *out << "<null>"; break;
    case Variant::Type::kInteger: *out << value.integer(); break;
    case Variant::Type::kBoolean: *out << (value.boolean() ? "true" : "false"); break;
    case Variant::Type::kString: *out << '"' << value.string() << '"'; break;
  }
}

}  // namespace tarnvel

namespace tarnvel::testing {

class InProcessServer {
 public:
  explicit InProcessServer(ServerLimits limits = {})
      : limits_(limits), server_(std::make_unique<QuorbelServer>(dir_.path(), limits)) {}

  // Calls `method`; `args` hold the values after the call.
  Variant Call(Session& session, const std::string& method, std::vector<Variant>& args) {
    return server_->Invoke(session, method, args);
  }
  Variant Call(const std::string& method, std::vector<Variant> args = {}) {
    return server_->Invoke(session_, method, args);
  }
  Variant CallRef(const std::string& method, std::vector<Variant>& args) {
    return server_->Invoke(session_, method, args);
  }
  bool Import(const std::string& text, const std::string& groups = "", bool ignore_history = false,
              bool only_existing = false) {
    return Call("NewsImport", {text, groups, ignore_history, only_existing}).AsBoolean();
  }
  int32_t Open(const std::string& group) { return Call("NewsGrpOpen", {group}).AsInteger(); }
  std::string Text(int32_t handle, int32_t number) {
    return Call("NewsArtText", {handle, number}).AsString();
  }
  // Closes and opens the store again, as a restarted server would;
  // `while_closed` may change the store in between.
  void Reopen(const std::function<void()>& while_closed = {}) {
    server_.reset();
    if (while_closed) while_closed();
    server_ = std::make_unique<QuorbelServer>(dir_.path(), limits_);
    session_ = Session();
  }

  const std::filesystem::path& dir() const { return dir_.path(); }
  Session& session() { return session_; }
  QuorbelServer& server() { return *server_; }

 private:
  TempDir dir_;
  ServerLimits limits_;
  std::unique_ptr<QuorbelServer> server_;
  Session session_;
};

}  // namespace tarnvel::testing
