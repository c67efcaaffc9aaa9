#include "app/article_window.h"

#include <algorithm>

namespace tarnvel {
namespace {

constexpr size_t kMostCalls = 64;
constexpr uint64_t kMostBytes = 8 << 20;

}  // namespace

ArticleWindow::ArticleWindow(QuorbelCalls& server, int32_t handle, ArticleForm form,
                             int32_t lowest, int32_t highest)
    : server_(server),
      handle_(handle),
      form_(form),
      next_to_post_(lowest),
      next_to_take_(lowest),
      highest_(highest) {}

ArticleWindow::~ArticleWindow() {
  if (server_.Posted() > 0) server_.DropAnswers();
}

// Posts until the window is full. It starts with one call and widens as
// texts come back, so that a group of a few articles costs no more calls
// in flight than it needs, and large texts keep it narrow.
void ArticleWindow::Fill() {
  while (next_to_post_ <= highest_ && server_.Posted() < window_) {
    const auto number = static_cast<int32_t>(next_to_post_++);
    if (form_ == ArticleForm::kExport) {
      server_.PostNewsArtTextExport(handle_, number);
    } else {
      server_.PostNewsArtText(handle_, number);
    }
  }
}

bool ArticleWindow::Next(int32_t& number, std::string& text) {
  if (next_to_take_ > highest_) return false;
  Fill();
  number = static_cast<int32_t>(next_to_take_++);
  text = server_.TakeText();
  bytes_taken_ += text.size();
  ++texts_taken_;
  const uint64_t average = std::max<uint64_t>(bytes_taken_ / texts_taken_, 1);
  window_ = static_cast<size_t>(std::clamp<uint64_t>(kMostBytes / average, 1, kMostCalls));
  return true;
}

}  // namespace tarnvel
