// One client's session: reading its bytes into commands (and the articles
// that follow feeds), dispatch by one table, access, and the commands about
// the session itself.
#include "server/nntp/session.h"

#include <ctime>

#include "base/ascii.h"
#include "base/error.h"
#include "sys/file_reader.h"

namespace tarnvel {
namespace {

// The name and version sent after IMPLEMENTATION in the CAPABILITIES answer.
constexpr char kImplementation[] = "quorbeld 0.93";

}  // namespace

// One row of the dispatch table: RunCommand checks the argument count against min_args and
// max_args, and read access when reads is set, before it calls run on this session.
struct NntpSession::Command {
  const char* keyword;
  size_t min_args;
  size_t max_args;
  bool reads;  // needs read access
  void (NntpSession::*run)(const CommandLine&, std::string&);
};

// Searches the table in order with an exact comparison, so a keyword matches only as spelt here;
// several keywords share one handler (ARTICLE, BODY, HEAD and STAT; HDR and XHDR; OVER and XOVER),
// which must tell them apart from the command line it gets. The pointer returned is into the
// static table and stays valid.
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
  // No match gives null, which RunCommand answers with 500.
  return nullptr;
}

NntpSession::NntpSession(QuorbelServer& server, ClientAddress client, bool peer,
                         SessionLimits limits)
    : server_(server), store_(server.store()), client_(std::move(client)), limits_(limits),
      peer_(peer) {}

NntpSession::~NntpSession() = default;

// Loopback clients, peers and logged-in users may read; only peers and logged-in users may feed,
// so a loopback client that is neither reads but is greeted with 201.
bool NntpSession::may_read() const { return client_.IsLoopback() || peer_ || authenticated_; }
bool NntpSession::may_feed() const { return peer_ || authenticated_; }

// Each answer line gets CR LF here, so `line` must not carry its own line end.
void NntpSession::Reply(std::string& out, std::string_view line) {
  out.append(line);
  out += "\r\n";
}

void NntpSession::Greet(std::string& out) {
  Reply(out, may_feed() ? "200 quorbeld news server ready, posting allowed"
                        : "201 quorbeld news server ready, no posting");
}

// Works one command line or one piece of an article per step. The limit is checked only before
// each step, so one answer may take `out` past `out_limit`: with a limit of 100 and 90 bytes
// already out, a command whose answer is 50 bytes still runs, leaving 140.
size_t NntpSession::Consume(std::string_view input, std::string& out, size_t out_limit) {
  size_t taken = 0;
  while (!ended_ && !bulk_ && taken < input.size() && out.size() < out_limit) {
    const std::string_view rest = input.substr(taken);
    const size_t used = article_ ? ConsumeArticle(rest, out) : ConsumeLine(rest, out);
    // The caller must keep the untaken bytes and offer them again with what arrives next.
    if (used == 0) break;  // an incomplete line waits for the rest
    taken += used;
  }
  return taken;
}

size_t NntpSession::ConsumeLine(std::string_view input, std::string& out) {
  const size_t lf = input.find('\n');
  // Skips the tail of an overlong line up to and including its LF, so that tail is never run as a
  // command.
  if (discarding_line_) {
    if (lf == std::string_view::npos) return input.size();
    discarding_line_ = false;
    return lf + 1;
  }
  if (lf == std::string_view::npos) {
    // A partial line shorter than the limit is left in the caller's buffer; one that has already
    // reached the limit without an LF is answered once and discarded.
    if (input.size() < kMaxCommandLine) return 0;
    discarding_line_ = true;
    Reply(out, "500 Line too long");
    return input.size();
  }
  // lf + 1 counts the LF, so the limit covers the whole line with its line end.
  if (lf + 1 > kMaxCommandLine) {
    Reply(out, "500 Line too long");
    return lf + 1;
  }
  std::string_view line = input.substr(0, lf);
  // The CR is optional, so a bare LF also ends a command line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  RunCommand(line, out);
  return lf + 1;
}

// Take stops right after the terminating dot line, so bytes after it stay in the input for the
// next command; FinishFeed runs as soon as the block is complete.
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
  // The access check comes before the argument count, so a client without read access gets 480
  // even for a malformed read command.
  if (found->reads && !may_read()) return Reply(out, "480 Authentication required");
  if (command->args.size() < found->min_args || command->args.size() > found->max_args)
    return Reply(out, "501 Syntax error");
  try {
    (this->*found->run)(*command, out);
  } catch (const std::exception& error) {
    server_.log().Log("NNTP " + client_.text + " " + command->keyword + ": " + error.what());
    // A handler may have started a bulk answer before it threw; dropping it lets Consume take
    // commands again.
    bulk_.reset();
    Reply(out, "403 Internal fault, try again later");
  }
}

// One bounded step of the pending bulk answer; when BulkAnswer::Continue reports it finished,
// bulk_ is cleared and Consume reads commands again.
void NntpSession::Continue(std::string& out, size_t out_limit) {
  if (!bulk_) return;
  try {
    if (bulk_->Continue(out, out_limit)) bulk_.reset();
  } catch (const std::exception& error) {
    // Half an answer cannot be mended: the connection ends.
    server_.log().Log("NNTP " + client_.text + ": " + error.what());
    bulk_.reset();
    // Setting ended_ makes the connection close once the output already made has gone out.
    ended_ = true;
  }
}

// The bulk answer writes its own output later through Continue; with bulk_ set, Consume stops
// before the next command.
void NntpSession::StartBulk(std::unique_ptr<BulkAnswer> answer, std::string&) {
  bulk_ = std::move(answer);
}

// Session and information commands.

void NntpSession::Capabilities(const CommandLine&, std::string& out) {
  // POST is listed only to clients that may feed, and AUTHINFO USER only until the client has
  // logged in.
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

// Every help line is indented by two spaces, so none can start with a dot before the terminating
// ".".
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

// Both MODE arguments are matched without regard to case; STREAM is refused with 480 to a client
// that may not feed.
void NntpSession::Mode(const CommandLine& c, std::string& out) {
  if (EqualsIgnoreAsciiCase(c.args[0], "READER"))
    return Reply(out, may_feed() ? "200 Posting allowed" : "201 Posting prohibited");
  if (EqualsIgnoreAsciiCase(c.args[0], "STREAM"))
    return Reply(out, may_feed() ? "203 Streaming permitted" : "480 Authentication required");
  Reply(out, "501 Unknown MODE");
}

void NntpSession::Quit(const CommandLine&, std::string& out) {
  Reply(out, "205 Bye");
  // Consume stops at once, so any input after QUIT is left untaken.
  ended_ = true;
}

void NntpSession::AuthInfo(const CommandLine& c, std::string& out) {
  const bool user = EqualsIgnoreAsciiCase(c.args[0], "USER");
  const bool pass = EqualsIgnoreAsciiCase(c.args[0], "PASS");
  // USER needs exactly one name; PASS needs at least one more argument. For example "AUTHINFO
  // PASS" alone has one argument and gets 501.
  if ((!user && !pass) || c.args.size() < 2 || (user && c.args.size() != 2))
    return Reply(out, "501 Syntax error");
  if (authenticated_) return Reply(out, "502 Already authenticated");
  if (user) {
    pending_user_ = std::string(c.args[1]);
    return Reply(out, "381 Password required");
  }
  // PASS without a USER before it is out of sequence; std::exchange clears the pending name, so
  // each USER allows one PASS attempt.
  if (pending_user_.empty())
    return Reply(out, "482 Authentication commands issued out of sequence");
  const std::string user_name = std::exchange(pending_user_, std::string());
  std::string passwd;
  try {
    // The password file is read again on every attempt; if it cannot be read, passwd stays empty
    // and CheckPassword decides with that.
    passwd = ReadSettingFileNow((server_.data_dir() / "passwd").string(), kMaxSettingFile)
                 .value_or(std::string());
  } catch (const EFOpenError& error) {
    server_.log().Log("NNTP: " + error.Message());
  }
  // The password is taken by RestFrom(1), from the second argument on.
  if (CheckPassword(passwd, user_name, c.RestFrom(1))) {
    authenticated_ = true;
    server_.log().Log("NNTP " + client_.text + " logged in as " + user_name);
    return Reply(out, "281 Authentication accepted");
  }
  server_.log().Log("NNTP " + client_.text + " failed to log in as " + user_name);
  Reply(out, "481 Authentication failed");
  // With the default limit of 3, the third failed PASS ends the session; after a success any
  // further AUTHINFO gets 502, so the count is not needed again.
  if (++auth_failures_ >= limits_.max_auth_failures) ended_ = true;
}

}  // namespace tarnvel
