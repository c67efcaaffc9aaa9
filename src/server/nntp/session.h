// One NNTP client's conversation: the bytes it sends go in, the answers come
// out, with nothing of sockets in between (the service moves the bytes), so
// tests and the fuzz target drive it with strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/nntp/access.h"
#include "server/nntp/bulk_answer.h"
#include "server/nntp/command_line.h"
#include "server/nntp/wire_text.h"
#include "server/quorbel_server.h"

namespace tarnvel {

struct SessionLimits {
  int max_auth_failures = 3;  // then the connection ends
};

class NntpSession {
 public:
  // `peer`: the client's address is one of the peers (it may feed).
  NntpSession(QuorbelServer& server, ClientAddress client, bool peer, SessionLimits limits);
  ~NntpSession();
  NntpSession(const NntpSession&) = delete;
  NntpSession& operator=(const NntpSession&) = delete;

  // The greeting, 200 when the client may feed, 201 when not (yet).
  void Greet(std::string& out);

  // Takes commands (and the articles that follow IHAVE, POST, TAKETHIS)
  // from the front of `input` and appends the answers to `out`. Returns the
  // bytes it took: it stops before the next command once `out` holds
  // `out_limit` bytes, an answer is still being made (see Continue), or the
  // session has ended; an incomplete line waits for more bytes.
  size_t Consume(std::string_view input, std::string& out, size_t out_limit);

  // Goes on with the answer being made, one bounded step: at most until
  // `out` holds `out_limit` bytes.
  void Continue(std::string& out, size_t out_limit);
  bool answering() const { return bulk_ != nullptr; }

  // True after QUIT or what ends the connection (too many failed logins):
  // the output goes out, then the connection closes.
  bool ended() const { return ended_; }

 private:
  enum class Feed { kNone, kIhave, kPost, kTakethis };
  struct Command;
  static const Command* FindCommand(std::string_view keyword);

  size_t ConsumeLine(std::string_view input, std::string& out);
  size_t ConsumeArticle(std::string_view input, std::string& out);
  void RunCommand(std::string_view line, std::string& out);
  void Reply(std::string& out, std::string_view line);
  void StartBulk(std::unique_ptr<BulkAnswer> answer, std::string& out);

  bool may_read() const;
  bool may_feed() const;

  // Commands; each answers into `out`.
  void Article(const CommandLine& c, std::string& out);
  void AuthInfo(const CommandLine& c, std::string& out);
  void Capabilities(const CommandLine& c, std::string& out);
  void Check(const CommandLine& c, std::string& out);
  void Date(const CommandLine& c, std::string& out);
  void Group(const CommandLine& c, std::string& out);
  void Hdr(const CommandLine& c, std::string& out);
  void Help(const CommandLine& c, std::string& out);
  void Ihave(const CommandLine& c, std::string& out);
  void Last(const CommandLine& c, std::string& out);
  void List(const CommandLine& c, std::string& out);
  void ListGroup(const CommandLine& c, std::string& out);
  void Mode(const CommandLine& c, std::string& out);
  void NewGroups(const CommandLine& c, std::string& out);
  void NewNews(const CommandLine& c, std::string& out);
  void Next(const CommandLine& c, std::string& out);
  void Over(const CommandLine& c, std::string& out);
  void Post(const CommandLine& c, std::string& out);
  void Quit(const CommandLine& c, std::string& out);
  void Takethis(const CommandLine& c, std::string& out);

  // The article a command names: "<mid>", a number in the current group,
  // or (no argument) the current article. On failure the error is
  // answered and nothing is returned.
  struct Target {
    int64_t group_id = 0;
    int32_t number = 0;  // in that group
    bool by_message_id = false;
    OverviewLine overview;
  };
  std::optional<Target> FindTarget(const CommandLine& c, std::string& out);
  // The range a command names in the current group (default: the current
  // article); on failure the error is answered.
  std::optional<NumberRange> FindRange(const CommandLine& c, size_t arg, std::string& out);
  bool SelectGroup(std::string_view name, std::string& out, bool listing);
  void ListActive(std::string_view patterns, std::string& out, int64_t created_since);
  void FinishFeed(std::string& out);
  std::unique_ptr<BlockReceiver> NewArticleReceiver() const;
  // Whether the history has the Message-ID; nothing when the store fails.
  std::optional<bool> KnowsMessageId(std::string_view message_id);

  QuorbelServer& server_;
  Store& store_;
  ClientAddress client_;
  SessionLimits limits_;
  bool peer_;
  bool feed_allowed_ = false;     // the article being read may be stored
  bool authenticated_ = false;
  std::string pending_user_;
  int auth_failures_ = 0;
  bool ended_ = false;
  bool discarding_line_ = false;  // skipping to the end of an overlong line

  std::optional<int64_t> group_id_;
  std::string group_name_;
  std::optional<int32_t> current_;

  Feed feed_ = Feed::kNone;
  std::string feed_message_id_;  // offered with IHAVE or TAKETHIS
  std::unique_ptr<BlockReceiver> article_;
  std::unique_ptr<BulkAnswer> bulk_;
};

}  // namespace tarnvel
