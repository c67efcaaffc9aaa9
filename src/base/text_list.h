// Text lists: a text cut into lines and joined back with CR LF. The help
// file, score test articles and every article grep searches are cut here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnvel {

// Cuts `text` into `lines` (emptied first): a line ends at the first CR, LF
// or NUL byte; after it one CR is skipped if present, then one LF. So CR LF,
// a lone CR and a lone LF each end one line, LF CR ends two, a final line
// end adds no empty line, and a NUL byte ends the whole text. The views
// point into `text` and hold no CR, LF or NUL byte.
void SplitTextList(std::string_view text, std::vector<std::string_view>& lines);

// Every line followed by CR LF; an empty list gives the empty text.
void JoinTextList(const std::vector<std::string_view>& lines, std::string& text);
std::string JoinTextList(const std::vector<std::string_view>& lines);

}  // namespace tarnvel
