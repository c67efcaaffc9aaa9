// The reading commands of a session: groups and lists, articles by number
// and Message-ID, overview and header data, and what is new since a time.
#include <algorithm>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "base/ascii.h"
#include "base/message_header.h"
#include "server/nntp/session.h"
#include "server/score/group_patterns.h"

namespace tarnvel {
namespace {

// Article numbers above the int32 maximum are treated as absent; this is also the open end of
// default ranges.
constexpr int64_t kLastNumber = std::numeric_limits<int32_t>::max();

std::string ActiveLine(const std::string& name, const ArticleRange& range) {
  // High number first, then low: a range of 3 to 17 in misc.test gives "misc.test 17 3 y".
  return name + " " + std::to_string(range.max) + " " + std::to_string(range.min) + " y";
}

std::optional<int64_t> ArticleNumber(std::string_view text) {
  const std::optional<NumberRange> range = ParseArticleRange(text);
  // Only a plain number passes: "5" gives 5, while "5-5", though a one-article range, is refused
  // by the dash test.
  if (!range || range->from != range->to || text.find('-') != std::string_view::npos)
    return std::nullopt;
  return range->from;
}

// The time NEWGROUPS and NEWNEWS ask from: the date and time at `first`,
// then "GMT" or nothing. A malformed one is answered with 501.
std::optional<int64_t> SinceArgument(const CommandLine& c, size_t first, std::string& out) {
  // An argument after date and time must be GMT in any case; with none the time is read as local.
  const bool gmt = c.args.size() == first + 3;
  if (gmt && !EqualsIgnoreAsciiCase(c.args[first + 2], "GMT")) {
    out += "501 Syntax error\r\n";
    return std::nullopt;
  }
  // The current time lets a two-digit year be placed in a century.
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

bool NntpSession::SelectGroup(std::string_view name, std::string& out, bool listing) {
  // An unknown name answers 411 and leaves the earlier selection as it was.
  const std::optional<int64_t> group = store_.FindGroup(name);
  if (!group) {
    Reply(out, "411 No such newsgroup");
    return false;
  }
  const ArticleRange range = store_.Range(*group);
  group_id_ = group;
  group_name_ = store_.NameOf(*group);  // as it was first spelt
  current_.reset();
  // The current article becomes the lowest number, or none for an empty group; e.g. count 5, min
  // 10, max 20 answers "211 5 10 20 name".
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
  // Without a range every number from 1 up is listed.
  NumberRange range{1, kLastNumber};
  if (c.args.size() == 2) {
    const std::optional<NumberRange> given = ParseArticleRange(c.args[1]);
    if (!given) return Reply(out, "501 Syntax error");
    range = *given;
  }
  // The range is checked before any group is selected, so a bad range answers 501 without changing
  // the selection.
  if (!c.args.empty()) {
    if (!SelectGroup(c.args[0], out, true)) return;
  } else {
    if (!group_id_) return Reply(out, "412 No newsgroup selected");
    // Selecting the current group again sends its 211 line and resets the current article to the
    // lowest number.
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
    // A created_since of 0 lists every wanted group; a positive one keeps only groups created at
    // or after it.
    if (created_since > 0 && store_.news_index().GroupCreated(id) < created_since) continue;
    Reply(out, ActiveLine(name, store_.Range(id)));
  }
  Reply(out, ".");
}

void NntpSession::List(const CommandLine& c, std::string& out) {
  // A bare LIST means LIST ACTIVE; the second argument holds the group patterns.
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
  // The remaining keywords take no patterns, so a second argument is refused.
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
  // Raised to at least 1 because ListActive reads 0 as no time limit: a requested time of 0 still
  // filters at 1.
  ListActive("", out, std::max<int64_t>(*since, 1));
}

void NntpSession::NewNews(const CommandLine& c, std::string& out) {
  const std::optional<int64_t> since = SinceArgument(c, 1, out);
  if (!since) return;
  // The first argument holds the group patterns and the date starts at the second.
  const std::vector<GroupPattern> wanted = SplitGroupPatterns(c.args[0]);
  std::unordered_set<int64_t> groups;
  for (size_t i = 0; i < store_.GroupCount(); ++i)
    if (GroupPatternsMatch(wanted, store_.GroupName(i)))
      groups.insert(*store_.FindGroup(store_.GroupName(i)));
  Reply(out, "230 List of new articles follows");
  // The index gives the Message-IDs of articles newer than the time in the collected groups, sent
  // as a bulk answer.
  StartBulk(LinesAnswer(store_.news_index().MessageIdsSince(*since, groups)), out);
}

// Articles.

std::optional<NntpSession::Target> NntpSession::FindTarget(const CommandLine& c,
                                                           std::string& out) {
  Target target;
  if (!c.args.empty() && IsMessageId(c.args[0])) {
    // By Message-ID the store gives a group name and number; if that group cannot be found by name
    // the article counts as unknown.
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
    // Checks come in the order 501, 412, 420, so a malformed number is reported even with no group
    // selected.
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
    // Numbers above the int32 range cannot exist and are refused before the narrowing cast.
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
  // An article asked for by Message-ID is shown with number 0.
  const std::string shown = std::to_string(target->by_message_id ? 0 : target->number) + " " +
                            target->overview.fields.message_id;
  // STAT answers from the overview alone and never reads the text.
  if (c.keyword == "STAT") return Reply(out, "223 " + shown);
  std::optional<std::string> text = store_.ArticleText(target->group_id, target->number);
  if (!text) return Reply(out, "423 No article with that number");
  // When HeaderLength finds no header end, the whole text counts as header: HEAD sends it all and
  // BODY nothing.
  const size_t header = HeaderLength(*text).value_or(text->size());
  if (c.keyword == "HEAD") {
    text->resize(header);
    Reply(out, "221 " + shown);
  } else if (c.keyword == "BODY") {
    const size_t blank_end = text->find('\n', header);
    // BODY drops everything through the first line feed at or after the header's end; with none,
    // the body is empty.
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
  // The number before the current one is then looked up for its Message-ID; none answers 422.
  const std::optional<int32_t> before = store_.news_index().NumberBefore(*group_id_, *current_);
  const std::vector<OverviewLine> last =
      before ? store_.news_index().Overview(*group_id_, *before, *before, 1)
             : std::vector<OverviewLine>();
  if (last.empty()) return Reply(out, "422 No previous article in this group");
  current_ = last.front().number;
  Reply(out, "223 " + std::to_string(*current_) + " " + last.front().fields.message_id);
}

// The range is the argument at `arg`, else the current article alone; checks come in the order
// 501, 412, 420, 423.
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
  // One existing number is enough, so an empty range answers 423 before any status line is sent.
  if (store_.news_index().Numbers(*group_id_, range->from, range->to, 1).empty()) {
    Reply(out, "423 No articles in that range");
    return std::nullopt;
  }
  return range;
}

void NntpSession::Over(const CommandLine& c, std::string& out) {
  // By Message-ID a single line with number 0 is written and ended at once, with no bulk answer.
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
  // XHDR differs from HDR in its status code, in "(none)" for a missing header and in echoing the
  // Message-ID in place of 0.
  const bool old_form = c.keyword == "XHDR";
  const std::string field(c.args[0]);
  const std::string missing = old_form ? "(none)" : "";
  const char* ok = old_form ? "221 Header follows" : "225 Headers follow";
  if (c.args.size() == 2 && IsMessageId(c.args[1])) {
    // The copy drops the field argument so that FindTarget sees the Message-ID first; its views
    // still point into the original line.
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

}  // namespace tarnvel
