#include "server/nntp/session.h"

#include <ctime>
#include <limits>
#include <unordered_set>

#include "base/ascii.h"
#include "base/message_header.h"
#include "server/score/group_patterns.h"
#include "server/store_error.h"
#include "sys/file_reader.h"

namespace tarnvel {
namespace {

constexpr char kImplementation[] = "quorbeld 0.93";
constexpr int64_t kLastNumber = std::numeric_limits<int32_t>::max();
constexpr size_t kMaxPasswdFile = 1 << 20;

std::string ActiveLine(const std::string& name, const ArticleRange& range) {
  return name + " " + std::to_string(range.max) + " " + std::to_string(range.min) + " y";
}

std::optional<int64_t> ArticleNumber(std::string_view text) {
  const std::optional<NumberRange> range = ParseArticleRange(text);
  if (!range || range->from != range->to || text.find('-') != std::string_view::npos)
    return std::nullopt;
  return range->from;
}

// The time NEWGROUPS and NEWNEWS ask from: the date and time at `first`,
// then "GMT" or nothing. A malformed one is answered with 501.
std::optional<int64_t> SinceArgument(const CommandLine& c, size_t first, std::string& out) {
  const bool gmt = c.args.size() == first + 3;
  if (gmt && !EqualsIgnoreAsciiCase(c.args[first + 2], "GMT")) {
    out += "501 Syntax error\r\n";
    return std::nullopt;
  }
  const std::optional<int64_t> since =
      ParseNewsTime(c.args[first], c.args[first + 1], gmt, std::time(nullptr));
  if (!since) out += "501 Bad date or time\r\n";
  return since;
}

// "!" excludes, the last pattern that matches decides; no patterns: all.
bool GroupWanted(const std::vector<GroupPattern>& patterns, std::string_view name) {
  return patterns.empty() || GroupPatternsMatch(patterns, name);
}

}  // namespace

struct NntpSession::Command {
  const char* keyword;
  size_t min_args;
  size_t max_args;
  bool reads;  // needs read access
  void (NntpSession::*run)(const CommandLine&, std::string&);
};

const NntpSession::Command* NntpSession::FindCommand(std::string_view keyword) {
  static constexpr Command kCommands[] = {
      {"ARTICLE", 0, 1, true, &NntpSession::Article},
      {"AUTHINFO", 1, 64, false, &NntpSession::AuthInfo},
      {"BODY", 0, 1, true, &NntpSession::Article},
      {"CAPABILITIES", 0, 1, false, &NntpSession::Capabilities},
      {"CHECK", 1, 1, false, &NntpSession::Check},
      {"DATE", 0, 0, false, &NntpSession::Date},
      {"GROUP", 1, 1, true, &NntpSession::Group},
      {"HDR", 1, 2, true, &NntpSession::Hdr},
      {"HEAD", 0, 1, true, &NntpSession::Article},
      {"HELP", 0, 0, false, &NntpSession::Help},
      {"IHAVE", 1, 1, false, &NntpSession::Ihave},
      {"LAST", 0, 0, true, &NntpSession::Last},
      {"LIST", 0, 2, true, &NntpSession::List},
      {"LISTGROUP", 0, 2, true, &NntpSession::ListGroup},
      {"MODE", 1, 1, false, &NntpSession::Mode},
      {"NEWGROUPS", 2, 3, true, &NntpSession::NewGroups},
      {"NEWNEWS", 3, 4, true, &NntpSession::NewNews},
      {"NEXT", 0, 0, true, &NntpSession::Next},
      {"OVER", 0, 1, true, &NntpSession::Over},
      {"POST", 0, 0, false, &NntpSession::Post},
      {"QUIT", 0, 0, false, &NntpSession::Quit},
      {"STAT", 0, 1, true, &NntpSession::Article},
      {"TAKETHIS", 0, 64, false, &NntpSession::Takethis},
      {"XHDR", 1, 2, true, &NntpSession::Hdr},
      {"XOVER", 0, 1, true, &NntpSession::Over},
  };
  for (const Command& command : kCommands)
    if (keyword == command.keyword) return &command;
  return nullptr;
}

NntpSession::NntpSession(QuorbelServer& server, ClientAddress client, bool peer,
                         SessionLimits limits)
    : server_(server), store_(server.store()), client_(std::move(client)), limits_(limits),
      peer_(peer) {}

NntpSession::~NntpSession() = default;

bool NntpSession::may_read() const { return client_.IsLoopback() || peer_ || authenticated_; }
bool NntpSession::may_feed() const { return peer_ || authenticated_; }

void NntpSession::Reply(std::string& out, std::string_view line) {
  out.append(line);
  out += "\r\n";
}

void NntpSession::Greet(std::string& out) {
  Reply(out, may_feed() ? "200 quorbeld news server ready, posting allowed"
                        : "201 quorbeld news server ready, no posting");
}

size_t NntpSession::Consume(std::string_view input, std::string& out, size_t out_limit) {
  size_t taken = 0;
  while (!ended_ && !bulk_ && taken < input.size() && out.size() < out_limit) {
    const std::string_view rest = input.substr(taken);
    const size_t used = article_ ? ConsumeArticle(rest, out) : ConsumeLine(rest, out);
    if (used == 0) break;  // an incomplete line waits for the rest
    taken += used;
  }
  return taken;
}

size_t NntpSession::ConsumeLine(std::string_view input, std::string& out) {
  const size_t lf = input.find('\n');
  if (discarding_line_) {
    if (lf == std::string_view::npos) return input.size();
    discarding_line_ = false;
    return lf + 1;
  }
  if (lf == std::string_view::npos) {
    if (input.size() < kMaxCommandLine) return 0;
    discarding_line_ = true;
    Reply(out, "500 Line too long");
    return input.size();
  }
  if (lf + 1 > kMaxCommandLine) {
    Reply(out, "500 Line too long");
    return lf + 1;
  }
  std::string_view line = input.substr(0, lf);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  RunCommand(line, out);
  return lf + 1;
}

size_t NntpSession::ConsumeArticle(std::string_view input, std::string& out) {
  const size_t used = article_->Take(input);
  if (article_->done()) FinishFeed(out);
  return used;
}

void NntpSession::RunCommand(std::string_view line, std::string& out) {
  const std::optional<CommandLine> command = ParseCommandLine(line);
  if (!command) return Reply(out, "500 Unknown command");
  const Command* found = FindCommand(command->keyword);
  if (found == nullptr) return Reply(out, "500 Unknown command");
  if (found->reads && !may_read()) return Reply(out, "480 Authentication required");
  if (command->args.size() < found->min_args || command->args.size() > found->max_args)
    return Reply(out, "501 Syntax error");
  try {
    (this->*found->run)(*command, out);
  } catch (const std::exception& error) {
    server_.log().Log("NNTP " + client_.text + " " + command->keyword + ": " + error.what());
    bulk_.reset();
    Reply(out, "403 Internal fault, try again later");
  }
}

void NntpSession::Continue(std::string& out, size_t out_limit) {
  if (!bulk_) return;
  try {
    if (bulk_->Continue(out, out_limit)) bulk_.reset();
  } catch (const std::exception& error) {
    // Half an answer cannot be mended: the connection ends.
    server_.log().Log("NNTP " + client_.text + ": " + error.what());
    bulk_.reset();
    ended_ = true;
  }
}

void NntpSession::StartBulk(std::unique_ptr<BulkAnswer> answer, std::string&) {
  bulk_ = std::move(answer);
}

// Session and information commands.

void NntpSession::Capabilities(const CommandLine&, std::string& out) {
  Reply(out, "101 Capability list:");
  Reply(out, "VERSION 2");
  Reply(out, std::string("IMPLEMENTATION ") + kImplementation);
  Reply(out, "READER");
  Reply(out, "IHAVE");
  if (may_feed()) Reply(out, "POST");
  Reply(out, "STREAMING");
  Reply(out, "NEWNEWS");
  Reply(out, "HDR");
  Reply(out, "OVER MSGID");
  Reply(out, "LIST ACTIVE ACTIVE.TIMES HEADERS NEWSGROUPS OVERVIEW.FMT");
  if (!authenticated_) Reply(out, "AUTHINFO USER");
  Reply(out, ".");
}

void NntpSession::Date(const CommandLine&, std::string& out) {
  Reply(out, "111 " + FormatNewsTime(std::time(nullptr)));
}

void NntpSession::Help(const CommandLine&, std::string& out) {
  Reply(out, "100 Help text follows");
  for (const char* line :
       {"ARTICLE|BODY|HEAD|STAT [message-id|number]", "AUTHINFO USER name|PASS password",
        "CAPABILITIES", "CHECK message-id", "DATE", "GROUP newsgroup",
        "HDR|XHDR field [message-id|range]", "HELP", "IHAVE message-id", "LAST",
        "LIST [ACTIVE|ACTIVE.TIMES|NEWSGROUPS [wildmat]|HEADERS|OVERVIEW.FMT]",
        "LISTGROUP [newsgroup [range]]", "MODE READER|STREAM",
        "NEWGROUPS [yy]yymmdd hhmmss [GMT]", "NEWNEWS wildmat [yy]yymmdd hhmmss [GMT]", "NEXT",
        "OVER|XOVER [message-id|range]", "POST", "QUIT", "TAKETHIS message-id"})
    Reply(out, std::string("  ") + line);
  Reply(out, ".");
}

void NntpSession::Mode(const CommandLine& c, std::string& out) {
  if (EqualsIgnoreAsciiCase(c.args[0], "READER"))
    return Reply(out, may_feed() ? "200 Posting allowed" : "201 Posting prohibited");
  if (EqualsIgnoreAsciiCase(c.args[0], "STREAM"))
    return Reply(out, may_feed() ? "203 Streaming permitted" : "480 Authentication required");
  Reply(out, "501 Unknown MODE");
}

void NntpSession::Quit(const CommandLine&, std::string& out) {
  Reply(out, "205 Bye");
  ended_ = true;
}

void NntpSession::AuthInfo(const CommandLine& c, std::string& out) {
  const bool user = EqualsIgnoreAsciiCase(c.args[0], "USER");
  const bool pass = EqualsIgnoreAsciiCase(c.args[0], "PASS");
  if ((!user && !pass) || c.args.size() < 2 || (user && c.args.size() != 2))
    return Reply(out, "501 Syntax error");
  if (authenticated_) return Reply(out, "502 Already authenticated");
  if (user) {
    pending_user_ = std::string(c.args[1]);
    return Reply(out, "381 Password required");
  }
  if (pending_user_.empty())
    return Reply(out, "482 Authentication commands issued out of sequence");
  const std::string user_name = std::exchange(pending_user_, std::string());
  std::string passwd;
  try {
    passwd = ReadSettingFileNow((server_.data_dir() / "passwd").string(), kMaxPasswdFile)
                 .value_or(std::string());
  } catch (const EFOpenError& error) {
    server_.log().Log("NNTP: " + error.Message());
  }
  if (CheckPassword(passwd, user_name, c.RestFrom(1))) {
    authenticated_ = true;
    server_.log().Log("NNTP " + client_.text + " logged in as " + user_name);
    return Reply(out, "281 Authentication accepted");
  }
  server_.log().Log("NNTP " + client_.text + " failed to log in as " + user_name);
  Reply(out, "481 Authentication failed");
  if (++auth_failures_ >= limits_.max_auth_failures) ended_ = true;
}

// Groups and lists.

bool NntpSession::SelectGroup(std::string_view name, std::string& out, bool listing) {
  const std::optional<int64_t> group = store_.FindGroup(name);
  if (!group) {
    Reply(out, "411 No such newsgroup");
    return false;
  }
  const ArticleRange range = store_.Range(*group);
  group_id_ = group;
  group_name_ = store_.NameOf(*group);  // as it was first spelt
  current_.reset();
  if (range.count > 0) current_ = range.min;
  Reply(out, "211 " + std::to_string(range.count) + " " +
                 std::to_string(range.min) + " " + std::to_string(range.max) + " " +
                 group_name_ + (listing ? " list follows" : ""));
  return true;
}

void NntpSession::Group(const CommandLine& c, std::string& out) {
  SelectGroup(c.args[0], out, false);
}

void NntpSession::ListGroup(const CommandLine& c, std::string& out) {
  NumberRange range{1, kLastNumber};
  if (c.args.size() == 2) {
    const std::optional<NumberRange> given = ParseArticleRange(c.args[1]);
    if (!given) return Reply(out, "501 Syntax error");
    range = *given;
  }
  if (!c.args.empty()) {
    if (!SelectGroup(c.args[0], out, true)) return;
  } else {
    if (!group_id_) return Reply(out, "412 No newsgroup selected");
    SelectGroup(group_name_, out, true);
  }
  StartBulk(NumbersAnswer(store_, *group_id_, range), out);
}

void NntpSession::ListActive(std::string_view patterns, std::string& out,
                             int64_t created_since) {
  const std::vector<GroupPattern> wanted = SplitGroupPatterns(patterns);
  for (size_t i = 0; i < store_.GroupCount(); ++i) {
    const std::string& name = store_.GroupName(i);
    if (!GroupWanted(wanted, name)) continue;
    const int64_t id = *store_.FindGroup(name);
    if (created_since > 0 && store_.news_index().GroupCreated(id) < created_since) continue;
    Reply(out, ActiveLine(name, store_.Range(id)));
  }
  Reply(out, ".");
}

void NntpSession::List(const CommandLine& c, std::string& out) {
  const std::string_view what = c.args.empty() ? std::string_view("ACTIVE") : c.args[0];
  const std::string_view patterns = c.args.size() > 1 ? c.args[1] : std::string_view();
  if (EqualsIgnoreAsciiCase(what, "ACTIVE")) {
    Reply(out, "215 List of newsgroups follows");
    return ListActive(patterns, out, 0);
  }
  if (EqualsIgnoreAsciiCase(what, "NEWSGROUPS") || EqualsIgnoreAsciiCase(what, "ACTIVE.TIMES")) {
    const bool times = EqualsIgnoreAsciiCase(what, "ACTIVE.TIMES");
    const std::vector<GroupPattern> wanted = SplitGroupPatterns(patterns);
    Reply(out, times ? "215 Group creations follow" : "215 Descriptions follow");
    for (size_t i = 0; i < store_.GroupCount(); ++i) {
      const std::string& name = store_.GroupName(i);
      if (!GroupWanted(wanted, name)) continue;
      // The store keeps no descriptions: "?" says so, as readers expect one.
      Reply(out, times ? name + " " +
                             std::to_string(store_.news_index().GroupCreated(
                                 *store_.FindGroup(name))) +
                             " quorbeld"
                       : name + "\t?");
    }
    return Reply(out, ".");
  }
  if (c.args.size() > 1) return Reply(out, "501 Syntax error");
  if (EqualsIgnoreAsciiCase(what, "OVERVIEW.FMT")) {
    Reply(out, "215 Order of fields in overview database");
    for (const char* field :
         {"Subject:", "From:", "Date:", "Message-ID:", "References:", ":bytes", ":lines", "."})
      Reply(out, field);
    return;
  }
  if (EqualsIgnoreAsciiCase(what, "HEADERS")) {
    // Any header can be asked for: the rest is read from the articles.
    Reply(out, "215 Headers and metadata items supported");
    for (const char* field : {":", ":bytes", ":lines", "."}) Reply(out, field);
    return;
  }
  Reply(out, "501 Unknown LIST keyword");
}

void NntpSession::NewGroups(const CommandLine& c, std::string& out) {
  const std::optional<int64_t> since = SinceArgument(c, 0, out);
  if (!since) return;
  Reply(out, "231 List of new newsgroups follows");
  ListActive("", out, std::max<int64_t>(*since, 1));
}

void NntpSession::NewNews(const CommandLine& c, std::string& out) {
  const std::optional<int64_t> since = SinceArgument(c, 1, out);
  if (!since) return;
  const std::vector<GroupPattern> wanted = SplitGroupPatterns(c.args[0]);
  std::unordered_set<int64_t> groups;
  for (size_t i = 0; i < store_.GroupCount(); ++i)
    if (GroupPatternsMatch(wanted, store_.GroupName(i)))
      groups.insert(*store_.FindGroup(store_.GroupName(i)));
  Reply(out, "230 List of new articles follows");
  StartBulk(LinesAnswer(store_.news_index().MessageIdsSince(*since, groups)), out);
}

// Articles.

std::optional<NntpSession::Target> NntpSession::FindTarget(const CommandLine& c,
                                                           std::string& out) {
  Target target;
  if (!c.args.empty() && IsMessageId(c.args[0])) {
    const std::optional<ArticleLocation> location = store_.Locate(c.args[0]);
    const std::optional<int64_t> group =
        location ? store_.FindGroup(location->group) : std::nullopt;
    if (!group) {
      Reply(out, "430 No article with that message-id");
      return std::nullopt;
    }
    target.group_id = *group;
    target.number = location->number;
    target.by_message_id = true;
  } else {
    if (!c.args.empty() && !ArticleNumber(c.args[0])) {
      Reply(out, "501 Syntax error");
      return std::nullopt;
    }
    if (!group_id_) {
      Reply(out, "412 No newsgroup selected");
      return std::nullopt;
    }
    if (c.args.empty() && !current_) {
      Reply(out, "420 Current article number is invalid");
      return std::nullopt;
    }
    target.group_id = *group_id_;
    const int64_t number = c.args.empty() ? *current_ : *ArticleNumber(c.args[0]);
    if (number > kLastNumber) {
      Reply(out, "423 No article with that number");
      return std::nullopt;
    }
    target.number = static_cast<int32_t>(number);
  }
  std::vector<OverviewLine> found =
      store_.news_index().Overview(target.group_id, target.number, target.number, 1);
  if (found.empty()) {
    Reply(out, target.by_message_id ? "430 No article with that message-id"
               : c.args.empty()     ? "420 Current article number is invalid"
                                    : "423 No article with that number");
    return std::nullopt;
  }
  target.overview = std::move(found.front());
  // A number names the current article from now on; a Message-ID does not.
  if (!target.by_message_id) current_ = target.number;
  return target;
}

void NntpSession::Article(const CommandLine& c, std::string& out) {
  const std::optional<Target> target = FindTarget(c, out);
  if (!target) return;
  const std::string shown = std::to_string(target->by_message_id ? 0 : target->number) + " " +
                            target->overview.fields.message_id;
  if (c.keyword == "STAT") return Reply(out, "223 " + shown);
  std::optional<std::string> text = store_.ArticleText(target->group_id, target->number);
  if (!text) return Reply(out, "423 No article with that number");
  const size_t header = HeaderLength(*text).value_or(text->size());
  if (c.keyword == "HEAD") {
    text->resize(header);
    Reply(out, "221 " + shown);
  } else if (c.keyword == "BODY") {
    const size_t blank_end = text->find('\n', header);
    text->erase(0, blank_end == std::string::npos ? text->size() : blank_end + 1);
    Reply(out, "222 " + shown);
  } else {
    Reply(out, "220 " + shown);
  }
  StartBulk(TextAnswer(std::move(*text)), out);
}

void NntpSession::Next(const CommandLine&, std::string& out) {
  if (!group_id_) return Reply(out, "412 No newsgroup selected");
  if (!current_) return Reply(out, "420 Current article number is invalid");
  const std::vector<OverviewLine> next =
      store_.news_index().Overview(*group_id_, int64_t{*current_} + 1, kLastNumber, 1);
  if (next.empty()) return Reply(out, "421 No next article in this group");
  current_ = next.front().number;
  Reply(out, "223 " + std::to_string(*current_) + " " + next.front().fields.message_id);
}

void NntpSession::Last(const CommandLine&, std::string& out) {
  if (!group_id_) return Reply(out, "412 No newsgroup selected");
  if (!current_) return Reply(out, "420 Current article number is invalid");
  const std::optional<int32_t> before = store_.news_index().NumberBefore(*group_id_, *current_);
  const std::vector<OverviewLine> last =
      before ? store_.news_index().Overview(*group_id_, *before, *before, 1)
             : std::vector<OverviewLine>();
  if (last.empty()) return Reply(out, "422 No previous article in this group");
  current_ = last.front().number;
  Reply(out, "223 " + std::to_string(*current_) + " " + last.front().fields.message_id);
}

std::optional<NumberRange> NntpSession::FindRange(const CommandLine& c, size_t arg,
                                                   std::string& out) {
  std::optional<NumberRange> range;
  if (c.args.size() > arg) {
    range = ParseArticleRange(c.args[arg]);
    if (!range) {
      Reply(out, "501 Syntax error");
      return std::nullopt;
    }
  }
  if (!group_id_) {
    Reply(out, "412 No newsgroup selected");
    return std::nullopt;
  }
  if (!range) {
    if (!current_) {
      Reply(out, "420 Current article number is invalid");
      return std::nullopt;
    }
    range = NumberRange{*current_, *current_};
  }
  if (store_.news_index().Numbers(*group_id_, range->from, range->to, 1).empty()) {
    Reply(out, "423 No articles in that range");
    return std::nullopt;
  }
  return range;
}

void NntpSession::Over(const CommandLine& c, std::string& out) {
  if (!c.args.empty() && IsMessageId(c.args[0])) {
    const std::optional<Target> target = FindTarget(c, out);
    if (!target) return;
    Reply(out, "224 Overview information follows");
    Reply(out, FormatOverviewLine(0, target->overview.fields));
    return Reply(out, ".");
  }
  const std::optional<NumberRange> range = FindRange(c, 0, out);
  if (!range) return;
  Reply(out, "224 Overview information follows");
  StartBulk(OverviewAnswer(store_, *group_id_, *range), out);
}

void NntpSession::Hdr(const CommandLine& c, std::string& out) {
  const bool old_form = c.keyword == "XHDR";
  const std::string field(c.args[0]);
  const std::string missing = old_form ? "(none)" : "";
  const char* ok = old_form ? "221 Header follows" : "225 Headers follow";
  if (c.args.size() == 2 && IsMessageId(c.args[1])) {
    CommandLine by_id = c;
    by_id.args.erase(by_id.args.begin());
    const std::optional<Target> target = FindTarget(by_id, out);
    if (!target) return;
    Reply(out, ok);
    Reply(out, (old_form ? std::string(c.args[1]) : "0") + " " +
                   HeaderValue(store_, target->group_id, target->overview, field)
                       .value_or(missing));
    return Reply(out, ".");
  }
  const std::optional<NumberRange> range = FindRange(c, 1, out);
  if (!range) return;
  Reply(out, ok);
  StartBulk(HeaderAnswer(store_, *group_id_, *range, field, missing), out);
}

// Feeds: IHAVE, POST, and streaming (CHECK, TAKETHIS).

std::optional<bool> NntpSession::KnowsMessageId(std::string_view message_id) {
  try {
    return store_.KnowsMessageId(message_id);
  } catch (const std::exception& error) {
    // The peer is told to come back later.
    server_.log().Log("NNTP " + client_.text + ": " + error.what());
    return std::nullopt;
  }
}

// An article larger than the server takes from any client is read to its
// end and dropped.
std::unique_ptr<BlockReceiver> NntpSession::NewArticleReceiver() const {
  return std::make_unique<BlockReceiver>(server_.limits().max_article_size);
}

void NntpSession::Ihave(const CommandLine& c, std::string& out) {
  if (!IsMessageId(c.args[0])) return Reply(out, "501 Syntax error");
  if (!may_feed()) return Reply(out, "480 Transfer permission denied");
  const std::optional<bool> known = KnowsMessageId(c.args[0]);
  if (!known) return Reply(out, "436 Transfer not possible, try again later");
  if (*known) return Reply(out, "435 Duplicate");
  feed_ = Feed::kIhave;
  feed_allowed_ = true;
  feed_message_id_ = std::string(c.args[0]);
  article_ = NewArticleReceiver();
  Reply(out, "335 Send it; end with <CR-LF>.<CR-LF>");
}

void NntpSession::Post(const CommandLine&, std::string& out) {
  if (!may_feed()) return Reply(out, "480 Authentication required");
  feed_ = Feed::kPost;
  feed_allowed_ = true;
  feed_message_id_.clear();
  article_ = NewArticleReceiver();
  Reply(out, "340 Input article; end with <CR-LF>.<CR-LF>");
}

void NntpSession::Check(const CommandLine& c, std::string& out) {
  const std::string mid(c.args[0]);
  if (!IsMessageId(mid)) return Reply(out, "501 Syntax error");
  if (!may_feed()) return Reply(out, "480 Transfer permission denied");
  const std::optional<bool> known = KnowsMessageId(mid);
  Reply(out, (!known ? "431 " : *known ? "438 " : "238 ") + mid);
}

void NntpSession::Takethis(const CommandLine& c, std::string& out) {
  // The article follows at once, whatever the answer: it is always read.
  feed_ = Feed::kTakethis;
  feed_message_id_ = c.args.size() == 1 ? std::string(c.args[0]) : std::string();
  feed_allowed_ = may_feed() && IsMessageId(feed_message_id_);
  article_ = NewArticleReceiver();
  (void)out;
}

void NntpSession::FinishFeed(std::string& out) {
  const Feed feed = std::exchange(feed_, Feed::kNone);
  const std::unique_ptr<BlockReceiver> article = std::move(article_);
  const std::string offered = std::exchange(feed_message_id_, std::string());
  const auto refuse = [&](std::string_view reason) {
    if (feed == Feed::kIhave) return Reply(out, "437 " + std::string(reason));
    if (feed == Feed::kPost) return Reply(out, "441 " + std::string(reason));
    Reply(out, "439 " + (offered.empty() ? std::string("<>") : offered) + " " +
                   std::string(reason));
  };
  if (!feed_allowed_) {
    if (!IsMessageId(offered)) return Reply(out, "501 Syntax error");
    return Reply(out, "480 Transfer permission denied");
  }
  if (article->too_large()) {
    server_.log().Log("NNTP " + client_.text + ": article " + offered + " larger than " +
                      std::to_string(server_.limits().max_article_size) + " bytes refused");
    return refuse("Article too large");
  }
  const std::string& text = article->text();
  if (feed != Feed::kPost) {
    // A feed names the article it sends; the header must say the same.
    const std::optional<size_t> header = HeaderLength(text);
    const std::optional<std::string> mid =
        header ? FindHeaderField(std::string_view(text).substr(0, *header), "Message-ID")
               : std::nullopt;
    if (mid != offered) return refuse("Message-ID missing or not the one offered");
  }
  ImportVerdict verdict;
  try {
    verdict = server_.ImportArticle(text, "", false, false);
  } catch (const std::exception& error) {
    server_.log().Log("NNTP " + client_.text + ": storing " + offered + " failed: " +
                      error.what());
    if (feed == Feed::kIhave) return Reply(out, "436 Transfer failed, try again later");
    if (feed == Feed::kPost) return Reply(out, "441 Posting failed, try again later");
    // Streaming has no "later" answer: the peer offers it again when it
    // comes back.
    Reply(out, "400 Store failure, try again later");
    ended_ = true;
    return;
  }
  if (!verdict.stored())
    return refuse(verdict.outcome == ImportVerdict::Outcome::kDuplicate ? "Duplicate"
                                                                        : verdict.reason);
  if (feed == Feed::kIhave) return Reply(out, "235 Article transferred OK");
  if (feed == Feed::kPost) return Reply(out, "240 Article received OK " + verdict.message_id);
  Reply(out, "239 " + offered);
}

}  // namespace tarnvel
