/*
 * A scriptable fake of the automation server. Each method name maps to a handler in `handlers_`,
 * and `Invoke` logs every call as text before it looks the handler up, so unknown and refused
 * calls appear in the log too. The constructor installs default handlers over a small in-memory
 * store of groups and articles. A group's handle is its index plus 100, which `GroupForHandle` and
 * `FindArticle` reverse. A failing handler sets `halted_` from `halt_on_error_`, and while halted
 * only ControlHaltOnError runs, which clears it.
 */
#include "support/fake_server.h"

#include "rpc/ole_error.h"

namespace tarnvel::testing {

// Formats one argument for the call log: strings in double quotes with no escaping, for example
// Variant("a") gives "a" in quotes and 5 gives 5.
std::string Describe(const Variant& value) {
  switch (value.type()) {
    case Variant::Type::kEmpty: return "empty";
    case Variant::Type::kNull: return "null";
    case Variant::Type::kInteger: return std::to_string(value.integer());
    case Variant::Type::kBoolean: return value.boolean() ? "true" : "false";
    case Variant::Type::kString: return "\"" + value.string() + "\"";
  }
  return "?";
}

FakeServer::FakeServer() {
  On("ControlGetInfo", [](std::vector<Variant>&) { return Variant("Fake server"); });
  On("ControlFlush", [](std::vector<Variant>&) { return Variant(); });
  // The only way out of the halted state, since `Invoke` lets this method through while halted.
  On("ControlHaltOnError", [this](std::vector<Variant>& args) {
    halt_on_error_ = args.at(0).AsBoolean();
    halted_ = false;
    return Variant(true);
  });
  On("NewsGrpCount", [this](std::vector<Variant>&) { return Variant(static_cast<int32_t>(groups_.size())); });
  On("NewsGrpName", [this](std::vector<Variant>& args) {
    const int32_t index = args.at(0).AsInteger();
    // `at` throws std::out_of_range past the end; a negative index converts to a huge size_t and
    // throws too.
    return Variant(groups_.at(static_cast<size_t>(index)).name);
  });
  On("NewsGrpOpen", [this](std::vector<Variant>& args) {
    const std::string name = args.at(0).AsString();
    for (size_t i = 0; i < groups_.size(); ++i) {
      // The handle is the index plus 100, so the second group gives 101; an unopenable or unknown
      // group gives -1.
      if (groups_[i].name == name) return Variant(groups_[i].openable ? static_cast<int32_t>(i + 100) : -1);
    }
    return Variant(int32_t{-1});
  });
  On("NewsGrpClose", [](std::vector<Variant>&) { return Variant(); });
  On("NewsArtCount", [this](std::vector<Variant>& args) {
    return Variant(static_cast<int32_t>(GroupForHandle(args.at(0))->articles.size()));
  });
  On("NewsArtNoMin", [this](std::vector<Variant>& args) {
    const Group* group = GroupForHandle(args.at(0));
    // An empty group reports min 1 and max 0, an empty range; otherwise the first and last
    // articles stand for min and max, which are correct only if they were added in ascending
    // number order.
    return Variant(group->articles.empty() ? int32_t{1} : group->articles.front().number);
  });
  On("NewsArtNoMax", [this](std::vector<Variant>& args) {
    const Group* group = GroupForHandle(args.at(0));
    return Variant(group->articles.empty() ? int32_t{0} : group->articles.back().number);
  });
  On("NewsArtText", [this](std::vector<Variant>& args) {
    const Article* article = FindArticle(args.at(0), args.at(1));
    // A missing article gives an empty Variant rather than a failure; a bad handle still throws
    // from `GroupForHandle`.
    return article ? Variant(article->text) : Variant();
  });
  On("NewsArtTextExport", [this](std::vector<Variant>& args) {
    const Article* article = FindArticle(args.at(0), args.at(1));
    return article ? Variant(ExportForm(article->text)) : Variant();
  });
}

FakeServer::Group& FakeServer::AddGroup(const std::string& name, std::vector<Article> articles) {
  // The returned reference lets a test clear `openable`; a later AddGroup may reallocate `groups_`
  // and invalidate it.
  groups_.push_back(Group{name, std::move(articles), true});
  return groups_.back();
}

// Replaces any handler already set for `method`, the defaults included.
void FakeServer::On(const std::string& method, Handler handler) { handlers_[method] = std::move(handler); }

void FakeServer::Returns(const std::string& method, Variant value) {
  On(method, [value](std::vector<Variant>&) { return value; });
}

void FakeServer::Fails(const std::string& method, uint32_t code) {
  On(method, [code](std::vector<Variant>&) -> Variant { throw EOleError::FromCode(code); });
}

std::vector<std::string> FakeServer::LogOf(const std::string& method) const {
  std::vector<std::string> calls;
  for (const std::string& call : log_) {
    // Matching "method(" rather than the bare name keeps LogOf("NewsArtText") from picking up
    // "NewsArtTextExport(...)" calls.
    if (call.compare(0, method.size() + 1, method + "(") == 0) calls.push_back(call);
  }
  return calls;
}

std::string FakeServer::ExportForm(const std::string& text) {
  // The length counts bytes of `text`, so "abc" becomes "#! rnews 3\r\nabc".
  return "#! rnews " + std::to_string(text.size()) + "\r\n" + text;
}

Variant FakeServer::Invoke(std::string_view method, std::vector<Variant>& args) {
  std::string call(method);
  call += "(";
  for (size_t i = 0; i < args.size(); ++i) call += (i ? ", " : "") + Describe(args[i]);
  log_.push_back(call + ")");
  auto handler = handlers_.find(method);
  // Checked before the halt, so an unknown method gives UnknownMethod even while halted.
  if (handler == handlers_.end()) throw EOleError::UnknownMethod(method);
  if (halted_ && method != "ControlHaltOnError")
    throw EOleError::ServerError("Not run: an earlier call of this connection failed");
  try {
    return handler->second(args);
  } catch (...) {
    halted_ = halt_on_error_;
    throw;
  }
}

FakeServer::Group* FakeServer::GroupForHandle(const Variant& handle) {
  // Reverses the +100 of NewsGrpOpen: 101 gives index 1, and 99 or a handle past the last group is
  // refused.
  const int32_t index = handle.AsInteger() - 100;
  if (index < 0 || static_cast<size_t>(index) >= groups_.size())
    throw EOleError::ServerError("Invalid group handle.");
  return &groups_[static_cast<size_t>(index)];
}

const FakeServer::Article* FakeServer::FindArticle(const Variant& handle, const Variant& number) {
  const Group* group = GroupForHandle(handle);
  for (const Article& article : group->articles) {
    if (article.number == number.AsInteger()) return &article;
  }
  return nullptr;
}

}  // namespace tarnvel::testing
