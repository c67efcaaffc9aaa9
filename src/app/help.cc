/*
 * Prints the help: a banner, then usage lines and sections of the help file. The file is read once
 * into lines, with header lines lowercased and trimmed, and a section is the lines after the
 * header "[key/language]", falling back to "[key/en]". Topics come from the command table ordered
 * by help rank. "all" prints every topic, while an empty topic, "all" or "help" also prints the
 * general sections first.
 */
#include "app/help.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/command_table.h"
#include "app/conventional_words.h"
#include "base/ascii.h"
#include "base/text_list.h"
#include "sys/file_reader.h"

namespace tarnvel {
namespace {

const char* const kHomePage = "https://tarnvel.example.org/";

// The topics in the order of printing.
std::vector<const CommandEntry*> HelpTopics() {
  std::vector<const CommandEntry*> topics;
  for (const CommandEntry& entry : CommandTable()) topics.push_back(&entry);
  // std::sort is not stable, so the order of topics with equal help_rank is unspecified.
  std::sort(topics.begin(), topics.end(),
            [](const CommandEntry* a, const CommandEntry* b) { return a->help_rank < b->help_rank; });
  return topics;
}

// Any byte up to 32, space or control, counts as blank, and so does an empty line.
// PrintHelpSection relies on the empty case before it calls front().
bool IsBlankLine(std::string_view line) {
  for (unsigned char c : line) {
    if (c > 32) return false;
  }
  return true;
}

class HelpPrinter {
 public:
  HelpPrinter(std::vector<std::string> lines, std::string language, Console& out)
      : HelpLines(std::move(lines)), HelpLanguage(std::move(language)), out_(out) {}

  void PrintHelpSection(std::string_view Key) {
    // Key and language are lowercased together to match the lowercased headers; for example "Grep"
    // with language "DE" looks for "[grep/de]".
    size_t header = FindHeader(LowerAscii(std::string(Key) + "/" + HelpLanguage));
    if (header == HelpLines.size()) header = FindHeader(LowerAscii(std::string(Key) + "/en"));
    if (header == HelpLines.size()) {
      out_.WriteLine("   <no help available>");
      return;
    }
    for (size_t i = header + 1; i < HelpLines.size(); ++i) {
      std::string_view line = HelpLines[i];
      // A section ends at a blank line, a line starting with ';' or the next header.
      if (IsBlankLine(line) || line.front() == ';' || line.front() == '[') break;
      if (line.front() == '#') line.remove_prefix(1);
      out_.Write("   ");
      out_.WriteLine(line);
    }
  }

 private:
  // Headers were normalised when loaded; the first one that fits counts.
  size_t FindHeader(const std::string& key) const {
    const std::string wanted = "[" + key + "]";
    for (size_t i = 0; i < HelpLines.size(); ++i) {
      if (LowerAscii(HelpLines[i]) == wanted) return i;
    }
    return HelpLines.size();
  }

  std::vector<std::string> HelpLines;
  std::string HelpLanguage;
  Console& out_;
};

std::vector<std::string> LoadHelpLines(const std::string& path, Console& out) {
  std::vector<std::string> lines;
  struct stat info;
  // A missing file gives an empty line list, so FindHeader returns size() and every section prints
  // "<no help available>".
  if (stat(path.c_str(), &info) != 0) {
    out.WriteLine();
    out.WriteLine("Helpfile " + path + " not found");
    return lines;
  }
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::string_view> views;
  SplitTextList(bytes, views);
  lines.reserve(views.size());
  for (std::string_view line : views) {
    if (!line.empty() && line.front() == '[') {
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) line.remove_suffix(1);
      lines.push_back(LowerAscii(line));
    } else {
      lines.emplace_back(line);
    }
  }
  return lines;
}

void WriteBanner(Console& out) {
  const std::string separator(62, '-');
  out.WriteLine();
  out.WriteLine(separator);
  out.WriteLine(VersionLine());
  out.WriteLine(std::string("Commandline-utility for Quorbel, ") + kHomePage);
  out.WriteLine("Written by the Tarnvel developers.");
  out.WriteLine("Pattern matching by the PCRE2 library.");
  out.WriteLine(separator);
}

}  // namespace

void ShowHelp(const std::string& Topic, const ProgramPath& program, Console& out) {
  // The language comes from the Setup section's Language value of the ini file, "en" when that is
  // absent.
  std::string language = ReadIniValue(program.IniFilePath(), "Setup", "Language").value_or("en");
  HelpPrinter printer(LoadHelpLines(program.HelpFilePath(), out), std::move(language), out);
  WriteBanner(out);
  if (Topic.empty() || Topic == "all" || Topic == "help") {
    out.WriteLine();
    out.WriteLine("tarnvel help [ credits | info | groups | locate | delete | type | export");
    out.WriteLine("         | import | grep | scoreview | scoretest ]");
    printer.PrintHelpSection("tarnvel help");
    out.WriteLine();
    out.WriteLine("tarnvel help all");
    printer.PrintHelpSection("tarnvel help all");
  }
  for (const CommandEntry* topic : HelpTopics()) {
    // Topic names are compared exactly, case included.
    if (Topic != "all" && Topic != topic->word) continue;
    out.WriteLine();
    out.WriteLine(topic->usage);
    printer.PrintHelpSection(topic->help_key);
  }
}

}  // namespace tarnvel
