/*
 * Runs the type and export commands. Arguments starting with "-" set an article number, and all
 * other arguments add the groups that match them as patterns. With a positive number exactly one
 * group must be selected, and that one article is written. Otherwise, for each selected group, its
 * articles from the lowest to the highest number are read through ArticleWindow and each is
 * written as it arrives, in plain or export form.
 */
#include "app/article_window.h"
#include "app/commands.h"
#include "base/convert.h"

namespace tarnvel {
namespace {

// Characters after the dash that count; the rest is ignored.
constexpr size_t kNumberDigits = 10;

// Written as it came, and flushed, so the output advances article by article.
void WriteText(CommandContext& context, const std::string& text) {
  if (text.empty()) return;
  context.out.WriteFlushed(text);
}

}  // namespace

void TypeExportCommand(CommandContext& context, ArticleForm form) {
  int32_t ArticleNumber = 0;
  for (int i = 2; i <= context.args.ParamCount(); ++i) {
    const std::string& arg = context.args.ParamStr(i);
    if (arg[0] == '-') {
      // "-42" gives 42, since only the ten characters after the dash are read; a later "-n"
      // overrides an earlier one.
      ArticleNumber = StrToInt(std::string_view(arg).substr(1, kNumberDigits));
    } else {
      SelectGroups(context, arg);
    }
  }

  // A number of zero or less counts as no number, so every article of the selected groups is
  // written.
  if (ArticleNumber > 0) {
    if (context.SelectedGroups.size() != 1) {
      context.out.WriteLine("ERROR: Only ONE group allowed when selecting article by number!");
      return;
    }
    const std::string& name = context.SelectedGroups[0];
    const int32_t handle = context.server.NewsGrpOpen(name);
    if (handle < 0) {
      WriteOpenFailure(context.out, name);
      return;
    }
    WriteText(context, form == ArticleForm::kExport
                           ? context.server.NewsArtTextExport(handle, ArticleNumber)
                           : context.server.NewsArtText(handle, ArticleNumber));
    context.server.NewsGrpClose(handle);
    return;
  }

  // A group that cannot be opened gets an error line, and the remaining groups still go on.
  context.SelectedGroups.ForEach([&](const std::string& name) {
    const int32_t handle = context.server.NewsGrpOpen(name);
    if (handle < 0) {
      WriteOpenFailure(context.out, name);
      return;
    }
    const int32_t lowest = context.server.NewsArtNoMin(handle);
    const int32_t highest = context.server.NewsArtNoMax(handle);
    {
      ArticleWindow articles(context.server, handle, form, lowest, highest);
      int32_t number;
      std::string text;
      while (articles.Next(number, text)) WriteText(context, text);
    }
    context.server.NewsGrpClose(handle);
  });
}

}  // namespace tarnvel
