// The feeding commands of a session: IHAVE, POST and streaming (CHECK,
// TAKETHIS). Every article goes through the server's import, as NewsImport
// takes it, and success is answered only after the commit.
#include <utility>

#include "base/message_header.h"
#include "server/nntp/session.h"

namespace tarnvel {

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
