/*
 * Serves the server's automation methods and article import over one store, log and score file.
 * Invoke finds a method by name without regard to case in a static table, checks the argument
 * count, reports through a bitmask which by-reference arguments the method writes back, and calls
 * it. Handlers convert arguments with IntArg, BoolArg and TextArg, which turn a failed conversion
 * into a type-mismatch error that names the argument. Group handles are small integers kept per
 * Session and mapped to store group ids through GroupOf. ImportArticle decides whether an article
 * is stored, and logs each refusal through Refuse.
 */
#include "server/quorbel_server.h"

#include <string>

#include "base/ascii.h"
#include "base/message_header.h"
#include "rpc/ole_error.h"
#include "server/group_names.h"
#include "server/import_message.h"
#include "server/logger.h"
#include "server/message_id.h"
#include "server/quorbeld_words.h"

namespace tarnvel {
namespace {

// A client cannot make the server hold more than this many open handles.
constexpr size_t kMaxHandles = 65536;

// Used for every method failure that is not a conversion error, so callers see OleCode::kException
// with the description.
[[noreturn]] void Fail(std::string description) {
  throw EOleError(static_cast<uint32_t>(OleCode::kException), std::move(description));
}

// Arguments convert as late binding converts them; an unconvertible one is
// the caller's mistake and says which argument it was.
template <typename Convert>
auto Argument(const std::vector<Variant>& args, size_t index, Convert convert) {
  // `index` counts from 0 but the message counts from 1: a failure on args[1] reads "Type mismatch
  // in argument 2". args[index] is not bounds-checked here; Invoke has already matched the
  // argument count against the table.
  try {
    return convert(args[index]);
  } catch (const EOleError&) {
    throw EOleError(static_cast<uint32_t>(OleCode::kTypeMismatch),
                    "Type mismatch in argument " + std::to_string(index + 1));
  }
}

int32_t IntArg(const std::vector<Variant>& args, size_t index) {
  return Argument(args, index, [](const Variant& v) { return v.AsInteger(); });
}
bool BoolArg(const std::vector<Variant>& args, size_t index) {
  return Argument(args, index, [](const Variant& v) { return v.AsBoolean(); });
}
std::string TextArg(const std::vector<Variant>& args, size_t index) {
  return Argument(args, index, [](const Variant& v) { return v.AsString(); });
}

}  // namespace

// For example `changed` of 0b110 on NewsLocateMID marks its second and third arguments, which it
// overwrites; it defaults to 0, meaning nothing is written back.
struct QuorbelServer::Method {
  const char* name;
  size_t arg_count;
  Variant (QuorbelServer::*run)(Session&, std::vector<Variant>&);
  uint32_t changed = 0;  // the by-reference arguments it changes (bit i: argument i)
};

// A linear search without regard to case, so "newsgrpcount" finds NewsGrpCount.
const QuorbelServer::Method* QuorbelServer::FindMethod(std::string_view name) {
  static constexpr Method kMethods[] = {
      {"ControlGetInfo", 0, &QuorbelServer::ControlGetInfo},
      {"ControlFlush", 0, &QuorbelServer::ControlFlush},
      {"NewsGrpCount", 0, &QuorbelServer::NewsGrpCount},
      {"NewsGrpName", 1, &QuorbelServer::NewsGrpName},
      {"NewsGrpOpen", 1, &QuorbelServer::NewsGrpOpen},
      {"NewsGrpClose", 1, &QuorbelServer::NewsGrpClose},
      {"NewsArtCount", 1, &QuorbelServer::NewsArtCount},
      {"NewsArtNoMin", 1, &QuorbelServer::NewsArtNoMin},
      {"NewsArtNoMax", 1, &QuorbelServer::NewsArtNoMax},
      {"NewsArtText", 2, &QuorbelServer::NewsArtText},
      {"NewsArtTextExport", 2, &QuorbelServer::NewsArtTextExport},
      {"NewsImport", 4, &QuorbelServer::NewsImport},
      {"NewsLocateMID", 3, &QuorbelServer::NewsLocateMID, 0b110},
      {"NewsDeleteByMID", 1, &QuorbelServer::NewsDeleteByMID},
      {"NewsScoreListFor", 1, &QuorbelServer::NewsScoreListFor},
      {"NewsScoreTest", 3, &QuorbelServer::NewsScoreTest, 0b101},
      {"ControlHaltOnError", 1, &QuorbelServer::ControlHaltOnError},
  };
  for (const Method& method : kMethods)
    if (EqualsIgnoreAsciiCase(method.name, name)) return &method;
  return nullptr;
}

// log_, store_ and scores_ are built from data_dir_, so data_dir_ must be initialised before them.
// Notes the store collects while it opens go to the log.
QuorbelServer::QuorbelServer(const std::filesystem::path& data_dir, ServerLimits limits)
    : data_dir_(data_dir),
      limits_(limits),
      log_(data_dir_ / "quorbeld.log"),
      store_(data_dir_ / "store.db"),
      scores_(data_dir_.path()),
      started_(std::chrono::steady_clock::now()) {
  for (const std::string& note : store_.opening_notes()) log_.Log(LogText(note, 1000));
  if (const std::optional<int64_t> built = store_.news_index().built_at_open())
    log_.Log("Built the overview of " + std::to_string(*built) +
             " articles for a store from an earlier version");
}

// An unknown name raises kUnknownName and a wrong count raises kBadParamCount, with the name spelt
// as in the table, e.g. "NewsArtText takes 2 arguments, not 3". *changed is set before the call,
// even if the method then throws.
Variant QuorbelServer::Invoke(Session& session, std::string_view method,
                              std::vector<Variant>& args, uint32_t* changed) {
  const Method* found = FindMethod(method);
  if (found == nullptr)
    throw EOleError(static_cast<uint32_t>(OleCode::kUnknownName),
                    "Unknown method " + std::string(method));
  if (args.size() != found->arg_count)
    throw EOleError(static_cast<uint32_t>(OleCode::kBadParamCount),
                    std::string(found->name) + " takes " + std::to_string(found->arg_count) +
                        " arguments, not " + std::to_string(args.size()));
  if (changed != nullptr) *changed = found->changed;
  return (this->*found->run)(session, args);
}

// The handle is always a method's first argument, so a failed conversion is reported as argument
// 1; a number this session never opened, or has closed, fails.
int64_t QuorbelServer::GroupOf(const Session& session, const Variant& handle) const {
  int32_t number;
  try {
    number = handle.AsInteger();
  } catch (const EOleError&) {
    throw EOleError(static_cast<uint32_t>(OleCode::kTypeMismatch),
                    "Type mismatch in argument 1");
  }
  const auto found = session.handles.find(number);
  if (found == session.handles.end()) Fail("Invalid group handle " + std::to_string(number));
  return found->second;
}

// The lines are joined with CR LF; uptime uses the steady clock, so changing the wall clock does
// not alter it.
Variant QuorbelServer::ControlGetInfo(Session&, std::vector<Variant>&) {
  const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - started_);
  std::string info = QuorbeldVersionLine();
  info += "\r\nStore: " + data_dir_.path().string();
  info += "\r\nGroups: " + std::to_string(store_.GroupCount());
  info += "\r\nArticles: " + std::to_string(store_.TotalArticles());
  info += "\r\nUptime: " + std::to_string(uptime.count()) + " s";
  return info;
}

Variant QuorbelServer::ControlFlush(Session&, std::vector<Variant>&) {
  store_.Flush();
  return true;
}

Variant QuorbelServer::NewsGrpCount(Session&, std::vector<Variant>&) {
  return static_cast<int32_t>(store_.GroupCount());
}

// The index counts from 0; a negative index or one at or past the group count fails.
Variant QuorbelServer::NewsGrpName(Session&, std::vector<Variant>& args) {
  const int32_t index = IntArg(args, 0);
  if (index < 0 || static_cast<size_t>(index) >= store_.GroupCount())
    Fail("Group index " + std::to_string(index) + " out of range");
  return store_.GroupName(static_cast<size_t>(index));
}

// An unknown group gives -1, not an error. Each open gets a new handle even for a group already
// open; the loop skips values below 1 and handles in use, so with handles 1 and 2 open and
// next_handle at 1, the new handle is 3.
Variant QuorbelServer::NewsGrpOpen(Session& session, std::vector<Variant>& args) {
  const std::optional<int64_t> group = store_.FindGroup(TextArg(args, 0));
  if (!group) return int32_t{-1};
  if (session.handles.size() >= kMaxHandles) Fail("Too many open group handles");
  while (session.handles.count(session.next_handle) != 0 || session.next_handle < 1)
    session.next_handle = session.next_handle < 1 ? 1 : session.next_handle + 1;
  const int32_t handle = session.next_handle++;
  session.handles.emplace(handle, *group);
  return handle;
}

// GroupOf rejects an unknown handle before anything is erased.
Variant QuorbelServer::NewsGrpClose(Session& session, std::vector<Variant>& args) {
  GroupOf(session, args[0]);
  session.handles.erase(args[0].AsInteger());
  return Variant();
}

// The store's 64-bit count is clamped to INT32_MAX to fit the 32-bit result.
Variant QuorbelServer::NewsArtCount(Session& session, std::vector<Variant>& args) {
  const int64_t count = store_.Range(GroupOf(session, args[0])).count;
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

Variant QuorbelServer::NewsArtNoMin(Session& session, std::vector<Variant>& args) {
  return store_.Range(GroupOf(session, args[0])).min;
}

Variant QuorbelServer::NewsArtNoMax(Session& session, std::vector<Variant>& args) {
  return store_.Range(GroupOf(session, args[0])).max;
}

// A missing article gives an empty string rather than an error.
Variant QuorbelServer::NewsArtText(Session& session, std::vector<Variant>& args) {
  const int64_t group = GroupOf(session, args[0]);
  std::optional<std::string> text = store_.ArticleText(group, IntArg(args, 1));
  return text ? std::move(*text) : std::string();
}

Variant QuorbelServer::NewsArtTextExport(Session& session, std::vector<Variant>& args) {
  const int64_t group = GroupOf(session, args[0]);
  const std::optional<std::string> text = store_.ArticleText(group, IntArg(args, 1));
  if (!text) return std::string();
  // CR LF after the count: a batch whose first line end is CR LF is read
  // with its articles taken byte for byte, whatever line ends they hold.
  std::string entry = "#! rnews " + std::to_string(text->size()) + "\r\n";
  entry += *text;
  return entry;
}

// Logs the refusal and returns false.
Variant QuorbelServer::Refuse(std::string_view message, std::string_view reason) {
  log_.Log("Import refused " + MessageIdentity(message) + ": " + std::string(reason));
  return false;
}

std::string QuorbelServer::OversizeReason(size_t size) const {
  return "larger than the server accepts (" + std::to_string(size) + " bytes, at most " +
         std::to_string(limits_.max_article_size) + " for an article)";
}

Variant QuorbelServer::RefuseOversizedImport(std::string_view head, size_t size) {
  return Refuse(head, OversizeReason(size));
}

Variant QuorbelServer::NewsImport(Session&, std::vector<Variant>& args) {
  // The article is read where it lies, not copied: it may be megabytes.
  std::string converted;
  // Only a non-string argument is converted into a copy; a string is read where it lies.
  const std::string& article = args[0].type() == Variant::Type::kString
                                   ? args[0].string()
                                   : (converted = TextArg(args, 0));
  const std::string group_list = TextArg(args, 1);
  const bool ignore_history = BoolArg(args, 2);
  const bool only_existing = BoolArg(args, 3);
  return ImportArticle(article, group_list, ignore_history, only_existing).stored();
}

// Checks in order: the size limit, the empty line that ends the header, the first Message-ID and
// Newsgroups fields, and the target groups. The groups come from `group_list` when it holds
// anything but blanks, otherwise from the header; invalid names are logged and dropped. Next come
// existing spellings, the duplicate check, and the fields the server adds. Each refusal is logged
// and returned with its reason.
ImportVerdict QuorbelServer::ImportArticle(std::string_view article,
                                           std::string_view group_list, bool ignore_history,
                                           bool only_existing) {
  using Outcome = ImportVerdict::Outcome;
  const auto refuse = [&](std::string reason, Outcome outcome = Outcome::kRejected) {
    Refuse(article, reason);
    return ImportVerdict{outcome, {}, std::move(reason)};
  };
  if (article.size() > limits_.max_article_size) return refuse(OversizeReason(article.size()));
  const std::optional<size_t> header_length = HeaderLength(article);
  if (!header_length) return refuse("no empty line between header and body");
  const std::string_view header = article.substr(0, *header_length);

  // The header is read once; the first field of a name counts.
  std::optional<std::string> message_id;
  std::string newsgroups;
  bool found_newsgroups = false;
  for (const HeaderField& field : ReadHeaderFields(header)) {
    if (!message_id && SameHeaderName(field.name, "Message-ID")) {
      message_id = std::string(TrimBlanks(field.value));
    } else if (!found_newsgroups && SameHeaderName(field.name, "Newsgroups")) {
      newsgroups = std::string(TrimBlanks(field.value));
      found_newsgroups = true;
    }
  }
  // Only a Newsgroups field with a non-blank value counts; without one the target groups are
  // written into the stored copy.
  const bool lists_groups = newsgroups.find_first_not_of(" \t") != std::string::npos;
  const std::vector<std::string> names =
      SplitGroupList(group_list.find_first_not_of(" \t") != std::string::npos
                         ? group_list
                         : std::string_view(newsgroups));
  std::vector<GroupNameRefusal> refused_names;
  std::vector<std::string> groups = AcceptGroupNames(names, refused_names);
  for (const GroupNameRefusal& name : refused_names)
    log_.Log("Import " + MessageIdentity(article) + ": group name \"" + LogText(name.name) +
             "\" refused, it " + std::string(name.reason));
  // "no target group" when no name was given at all; "no valid group name" when every name given
  // was refused.
  if (groups.empty()) return refuse(names.empty() ? "no target group" : "no valid group name");
  // An existing group is named as it was first spelt; with -na the others
  // are left out.
  std::vector<std::string> targets;
  for (const std::string& name : groups) {
    if (const std::optional<int64_t> id = store_.FindGroup(name)) {
      targets.push_back(store_.NameOf(*id));
    } else if (!only_existing) {
      targets.push_back(name);
    }
  }
  groups = std::move(targets);
  if (groups.empty()) return refuse("none of its groups exists");

  // An empty Message-ID counts as none. The derived ID is also checked against the history, so
  // importing the same ID-less article twice is refused as "already stored as".
  const bool has_message_id = message_id && !message_id->empty();
  const std::string stored_id = has_message_id ? *message_id : DerivedMessageId(article);
  if (!ignore_history && store_.KnowsMessageId(stored_id))
    return refuse(has_message_id ? "Message-ID already known"
                                 : "already stored as " + LogText(stored_id),
                  Outcome::kDuplicate);

  // What the server adds goes in front: the groups of a message that named
  // none (so that export and a new import keep them), then its Message-ID.
  // (A message that needs neither is stored without a copy.)
  std::string with_additions;
  std::string_view stored = article;
  if (!lists_groups) {
    with_additions = PrependHeaderField(stored, "Newsgroups", JoinGroupList(groups));
    stored = with_additions;
  }
  if (!has_message_id) {
    with_additions = PrependMessageId(stored, stored_id);
    stored = with_additions;
  }
  store_.Import(stored, stored_id, groups);
  return ImportVerdict{Outcome::kStored, stored_id, {}};
}

Variant QuorbelServer::ControlHaltOnError(Session& session, std::vector<Variant>& args) {
  session.halt_on_error = BoolArg(args, 0);
  session.halted = false;
  return true;
}

// On a hit the group goes into args[1] and the number into args[2], the two bits of its `changed`
// mask; on a miss both are left as they were.
Variant QuorbelServer::NewsLocateMID(Session&, std::vector<Variant>& args) {
  const std::optional<ArticleLocation> location = store_.Locate(TextArg(args, 0));
  if (!location) return false;
  args[1] = location->group;
  args[2] = location->number;
  return true;
}

Variant QuorbelServer::NewsDeleteByMID(Session&, std::vector<Variant>& args) {
  const std::string message_id = TextArg(args, 0);
  const bool deleted = store_.DeleteByMessageId(message_id);
  // Only a delete that removed something is logged.
  if (deleted) log_.Log("Deleted " + message_id);
  return deleted;
}

// Warnings met while reading the score rules are logged on the call that meets them; the reference
// points into scores_.
const ScoreRules& QuorbelServer::CurrentScoreRules() {
  std::vector<std::string> warnings;
  const ScoreRules& rules = scores_.Current(warnings);
  for (const std::string& warning : warnings) log_.Log("Score file: " + warning);
  return rules;
}

Variant QuorbelServer::NewsScoreListFor(Session&, std::vector<Variant>& args) {
  return CurrentScoreRules().ListFor(TextArg(args, 0));
}

// The group comes back as it was scored for (blanks around it dropped), and
// the match list holds the entries that matched.
Variant QuorbelServer::NewsScoreTest(Session&, std::vector<Variant>& args) {
  // Writes args[0] and args[2], matching the 0b101 mask in the table, and returns the score.
  const std::string group = ScoreGroupName(TextArg(args, 0));
  const std::string article = TextArg(args, 1);
  std::string match_list;
  const int32_t score = CurrentScoreRules().Test(group, article, match_list);
  args[0] = group;
  args[2] = std::move(match_list);
  return score;
}

}  // namespace tarnvel
