#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/article_window.h"
#include "app/commands.h"
#include "app/grep_line_finder.h"
#include "base/text_list.h"

namespace tarnvel {
namespace {

// The bits of the mode word: what is printed and how the search runs.
enum class GrepBit : uint32_t {
  GrepHeader = 0x01,       // "Article:<group>:<number>" once per article with a hit
  GrepLineNumbers = 0x02,  // line mode: matching lines as "<n>:<line>"
  GrepLines = 0x04,        // line mode: matching lines; whole-article mode: the article
  GrepCount = 0x08,        // "<group>:<hits>" after each group
  GrepArticle = 0x10,      // the whole article for every hit
  GrepExportForm = 0x20,   // printed articles in the server's export form
  GrepWholeSearch = 0x40,  // match each article as a whole instead of line by line
};

constexpr uint32_t Bit(GrepBit bit) { return static_cast<uint32_t>(bit); }

constexpr uint32_t kDefaultMode = Bit(GrepBit::GrepHeader) | Bit(GrepBit::GrepLines);

// The option words, compared case-sensitively and as a whole. A replacing
// option sets the mode word, so what earlier options set is lost; the others
// add to it. The search options count only before the pattern is compiled.
struct GrepOption {
  std::string_view word;
  bool replaces_mode;
  uint32_t mode_bits;
  uint32_t search_options;
};

constexpr GrepOption kGrepOptions[] = {
    {"-i", false, 0, PCRE_CASELESS},
    {"-c", true, Bit(GrepBit::GrepCount), 0},
    {"-l", true, Bit(GrepBit::GrepHeader), 0},
    {"-h", true, Bit(GrepBit::GrepLines), 0},
    {"-n", false, Bit(GrepBit::GrepLineNumbers), 0},
    {"-va", false, Bit(GrepBit::GrepArticle), 0},
    {"-ve", true, Bit(GrepBit::GrepArticle) | Bit(GrepBit::GrepExportForm), 0},
    {"-s", false, Bit(GrepBit::GrepWholeSearch), PCRE_DOTALL},
};

const GrepOption* FindOption(std::string_view arg) {
  for (const GrepOption& option : kGrepOptions) {
    if (option.word == arg) return &option;
  }
  return nullptr;
}

void AppendNumber(std::string& text, int64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(digits, end);
}

// The state of one grep run, shared by every group it searches.
class Grep {
 public:
  explicit Grep(CommandContext& context) : context_(context) {}

  // Reads the options, compiles the search pattern when it arrives and
  // hands every later non-option argument to SelectGroups.
  void ScanArguments();
  bool HasSearchPattern() const { return SearchMatcher != nullptr; }
  void GrepGroup(const std::string& group);

 private:
  bool Has(GrepBit bit) const { return (GrepMode & Bit(bit)) != 0; }
  // Searches one article and prints what the mode asks for; returns the
  // hits: matching lines, or 1 for a matching article in whole-article mode.
  int32_t SearchArticle(const std::string& group, int32_t handle, int32_t number);
  int32_t SearchWhole(const std::string& group, int32_t handle, int32_t number);
  int32_t SearchLines(const std::string& group, int32_t handle, int32_t number);
  int32_t SearchFoundLines(const std::string& group, int32_t handle, int32_t number);
  // One line: true on a hit, after printing what the mode asks for.
  bool SearchLine(const std::string& group, int32_t handle, int32_t number, size_t line_number,
                  std::string_view line, bool& first_hit);
  bool Matches(std::string_view subject, const std::string& group, int32_t number);
  // The article's lines, each followed by CR LF; built at most once per article.
  const std::string& RejoinedText();
  void WriteHeader(const std::string& group, int32_t number);
  void WriteMatchingLine(size_t number, std::string_view line);
  void WriteArticle(int32_t handle, int32_t number);

  CommandContext& context_;
  uint32_t GrepMode = kDefaultMode;
  uint32_t SearchOptions = 0;
  std::unique_ptr<TPCRE> SearchMatcher;
  // Finds the lines worth matching with one search per article, when the
  // pattern allows it.
  std::optional<GrepLineFinder> finder_;

  // One set of buffers serves every article of every group, so the search
  // allocates nothing per line and, once they have grown, nothing per article.
  std::string ArticleText;                      // the text ArticleLines points into
  std::vector<std::string_view> ArticleLines;   // cut when needed
  bool lines_valid_ = false;
  std::string rejoined_;
  bool rejoined_valid_ = false;
  bool warned_ = false;  // about the article searched now
  std::string output_line_;
};

void Grep::ScanArguments() {
  const Arguments& args = context_.args;
  for (int i = 2; i <= args.ParamCount(); ++i) {
    const std::string& arg = args.ParamStr(i);
    if (const GrepOption* option = FindOption(arg)) {
      GrepMode = option->replaces_mode ? option->mode_bits : GrepMode | option->mode_bits;
      SearchOptions |= option->search_options;
    } else if (!SearchMatcher) {
      SearchMatcher = std::make_unique<TPCRE>(true, SearchOptions);
      SearchMatcher->Compile(arg.c_str());
      finder_ = GrepLineFinder::For(arg, SearchOptions);
    } else {
      SelectGroups(context_, arg);
    }
  }
}

void Grep::GrepGroup(const std::string& group) {
  QuorbelCalls& server = context_.server;
  const int32_t handle = server.NewsGrpOpen(group);
  if (handle < 0) {
    WriteOpenFailure(context_.out, group);
    return;
  }
  int32_t HitCount = 0;
  const int32_t lowest = server.NewsArtNoMin(handle);
  const int32_t highest = server.NewsArtNoMax(handle);
  if (Has(GrepBit::GrepExportForm)) {
    // The export form is fetched between the texts, so the calls go one by
    // one to keep their order. Counted in 64 bits so a range that ends at
    // the largest number stops.
    for (int64_t number = lowest; number <= highest; ++number) {
      ArticleText = server.NewsArtText(handle, static_cast<int32_t>(number));
      HitCount += SearchArticle(group, handle, static_cast<int32_t>(number));
    }
  } else {
    ArticleWindow articles(server, handle, ArticleForm::kAsStored, lowest, highest);
    int32_t number;
    while (articles.Next(number, ArticleText)) HitCount += SearchArticle(group, handle, number);
  }
  server.NewsGrpClose(handle);

  if (Has(GrepBit::GrepCount)) {
    output_line_ = group;
    output_line_ += ':';
    AppendNumber(output_line_, HitCount);
    context_.out.WriteLine(output_line_);
  }
}

int32_t Grep::SearchArticle(const std::string& group, int32_t handle, int32_t number) {
  lines_valid_ = false;
  rejoined_valid_ = false;
  warned_ = false;
  if (Has(GrepBit::GrepWholeSearch)) return SearchWhole(group, handle, number);
  if (finder_) return SearchFoundLines(group, handle, number);
  return SearchLines(group, handle, number);
}

// A match the library gave up on (match or depth limit) counts as none, as
// the user is told.
bool Grep::Matches(std::string_view subject, const std::string& group, int32_t number) {
  if (SearchMatcher->Exec(subject.data(), subject.size(), 0)) return true;
  if (SearchMatcher->ExecResult() < -1 && !warned_) {
    warned_ = true;
    context_.Warn("grep: the search gave up on article " + group + ":" + std::to_string(number) +
                  " (" + CompiledRegex::ErrorText(SearchMatcher->ExecResult()) +
                  "); it counts as not matching");
  }
  return false;
}

int32_t Grep::SearchWhole(const std::string& group, int32_t handle, int32_t number) {
  // An empty text is searched too, as the empty subject.
  const std::string& subject = RejoinedText();
  if (!Matches(subject, group, number)) return 0;
  if (Has(GrepBit::GrepHeader)) WriteHeader(group, number);
  if (Has(GrepBit::GrepLines) || Has(GrepBit::GrepArticle)) WriteArticle(handle, number);
  return 1;
}

int32_t Grep::SearchLines(const std::string& group, int32_t handle, int32_t number) {
  if (!lines_valid_) {
    SplitTextList(ArticleText, ArticleLines);
    lines_valid_ = true;
  }
  int32_t hits = 0;
  bool first_hit = true;
  for (size_t index = 0; index < ArticleLines.size(); ++index) {
    if (SearchLine(group, handle, number, index + 1, ArticleLines[index], first_hit)) ++hits;
  }
  return hits;
}

// The lines the finder points at, each matched as a line of its own; the
// lines between them cannot match and are passed over.
int32_t Grep::SearchFoundLines(const std::string& group, int32_t handle, int32_t number) {
  int32_t hits = 0;
  bool first_hit = true;
  const bool numbered = Has(GrepBit::GrepLines) && Has(GrepBit::GrepLineNumbers) &&
                        !Has(GrepBit::GrepArticle);
  finder_->ForEachCandidate(ArticleText, numbered, [&](size_t line_number, std::string_view line) {
    if (SearchLine(group, handle, number, line_number, line, first_hit)) ++hits;
  });
  return hits;
}

bool Grep::SearchLine(const std::string& group, int32_t handle, int32_t number,
                      size_t line_number, std::string_view line, bool& first_hit) {
  if (!Matches(line, group, number)) return false;
  if (first_hit) {
    first_hit = false;
    if (Has(GrepBit::GrepHeader)) WriteHeader(group, number);
  }
  // The article is printed again for every matching line.
  if (Has(GrepBit::GrepArticle)) {
    WriteArticle(handle, number);
  } else if (Has(GrepBit::GrepLines)) {
    WriteMatchingLine(line_number, line);
  }
  return true;
}

const std::string& Grep::RejoinedText() {
  if (!rejoined_valid_) {
    if (!lines_valid_) {
      SplitTextList(ArticleText, ArticleLines);
      lines_valid_ = true;
    }
    JoinTextList(ArticleLines, rejoined_);
    rejoined_valid_ = true;
  }
  return rejoined_;
}

void Grep::WriteHeader(const std::string& group, int32_t number) {
  output_line_ = "Article:";
  output_line_ += group;
  output_line_ += ':';
  AppendNumber(output_line_, number);
  context_.out.WriteLine(output_line_);
}

void Grep::WriteMatchingLine(size_t number, std::string_view line) {
  output_line_.clear();
  if (Has(GrepBit::GrepLineNumbers)) {
    AppendNumber(output_line_, static_cast<int64_t>(number));
    output_line_ += ':';
  }
  output_line_.append(line);
  context_.out.WriteLine(output_line_);
}

// Printed whole and as it stands, with no line end added, and flushed at
// once so the output advances article by article.
void Grep::WriteArticle(int32_t handle, int32_t number) {
  if (Has(GrepBit::GrepExportForm)) {
    context_.out.WriteFlushed(context_.server.NewsArtTextExport(handle, number));
  } else {
    context_.out.WriteFlushed(RejoinedText());
  }
}

}  // namespace

void GrepCommand(CommandContext& context) {
  Grep grep(context);
  grep.ScanArguments();
  if (!grep.HasSearchPattern()) return;
  context.SelectedGroups.ForEach([&](const std::string& name) { grep.GrepGroup(name); });
}

}  // namespace tarnvel
