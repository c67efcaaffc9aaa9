// A scriptable stand-in for the server object, for command tests: canned
// answers per method, failures, odd values, and a log of every call in order.
// Calls posted in flight run at once, in the order posted.
// It also keeps a small news store so the group commands have something to
// walk; any method can be overridden by a handler.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "automation/automation.h"

namespace tarnvel::testing {

class FakeServer : public AutomationObject {
 public:
  // Computes the result; may change `args` to the values after the call.
  using Handler = std::function<Variant(std::vector<Variant>& args)>;

  struct Article {
    int32_t number;
    std::string text;
  };
  struct Group {
    std::string name;
    std::vector<Article> articles;
    bool openable = true;
  };

  FakeServer();

  // The store's groups, in index order.
  Group& AddGroup(const std::string& name, std::vector<Article> articles = {});
  void On(const std::string& method, Handler handler);
  void Returns(const std::string& method, Variant value);
  // The method raises the failure that a failed call gives.
  void Fails(const std::string& method, uint32_t code);
  // The method becomes unknown, as on an older server.
  void Forget(const std::string& method) { handlers_.erase(method); }

  // Every call as "Method(arg, arg)", strings in double quotes.
  const std::vector<std::string>& Log() const { return log_; }
  // Only the calls of `method`.
  std::vector<std::string> LogOf(const std::string& method) const;
  // The export form the fake returns for an article.
  static std::string ExportForm(const std::string& text);

 protected:
  Variant Invoke(std::string_view method, std::vector<Variant>& args) override;

 private:
  friend class FakeServerRef;
  Group* GroupForHandle(const Variant& handle);
  const Article* FindArticle(const Variant& handle, const Variant& number);

  std::vector<Group> groups_;
  std::map<std::string, Handler, std::less<>> handlers_;
  std::vector<std::string> log_;
  // ControlHaltOnError as the server keeps it: once a call fails, the
  // calls after it fail unrun.
  bool halt_on_error_ = false;
  bool halted_ = false;
};

// A reference to a FakeServer that a test keeps: the program may create and
// release it as it does ServerApp, and the test reads the log afterwards.
// Its release is logged as "<released>".
class FakeServerRef : public AutomationObject {
 public:
  explicit FakeServerRef(FakeServer& target) : target_(target) {}
  ~FakeServerRef() override { target_.log_.push_back("<released>"); }

 protected:
  Variant Invoke(std::string_view method, std::vector<Variant>& args) override {
    return target_.Invoke(method, args);
  }

 private:
  FakeServer& target_;
};

std::string Describe(const Variant& value);

}  // namespace tarnvel::testing
