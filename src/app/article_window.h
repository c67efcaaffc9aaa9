// The articles of one group, fetched with calls in flight: after the
// lowest and highest number are known, a window of NewsArtText (or
// NewsArtTextExport) calls is kept going, so that a call costs the server's
// work rather than a wait on each side. The server sees the same calls in
// the same order as when they are made one by one; the texts come out in
// order, and the failure of the call for an article is raised when that
// article is next.
#pragma once

#include <cstdint>
#include <string>

#include "app/commands.h"
#include "app/quorbel_calls.h"

namespace tarnvel {

class ArticleWindow {
 public:
  // The numbers lowest to highest, both included (none when highest is
  // below lowest), of the group open under `handle`.
  ArticleWindow(QuorbelCalls& server, int32_t handle, ArticleForm form, int32_t lowest,
                int32_t highest);
  // Answers to calls whose articles were not taken are not waited for.
  ~ArticleWindow();
  ArticleWindow(const ArticleWindow&) = delete;
  ArticleWindow& operator=(const ArticleWindow&) = delete;

  // The next article's number and text; false after the last one.
  bool Next(int32_t& number, std::string& text);

 private:
  void Fill();

  QuorbelCalls& server_;
  int32_t handle_;
  ArticleForm form_;
  int64_t next_to_post_;  // counted in 64 bits so a range ending at INT32_MAX stops
  int64_t next_to_take_;
  int64_t highest_;
  // The window is bounded by a count and, through the size of the texts
  // seen so far, by the bytes of answers that may wait.
  size_t window_ = 1;
  uint64_t bytes_taken_ = 0;
  uint64_t texts_taken_ = 0;
};

}  // namespace tarnvel
