#include "app/commands.h"
#include "base/convert.h"

namespace tarnvel {
namespace {

// Characters after the dash that count; the rest is ignored.
constexpr size_t kNumberDigits = 10;

void WriteArticle(CommandContext& context, int32_t handle, int32_t number, ArticleForm form) {
  const std::string text = form == ArticleForm::kExport
                               ? context.server.NewsArtTextExport(handle, number)
                               : context.server.NewsArtText(handle, number);
  if (text.empty()) return;
  context.out.Write(text);
  context.out.Flush();
}

}  // namespace

void TypeExportCommand(CommandContext& context, ArticleForm form) {
  int32_t ArticleNumber = 0;
  for (int i = 2; i <= context.args.ParamCount(); ++i) {
    const std::string& arg = context.args.ParamStr(i);
    if (arg[0] == '-') {
      ArticleNumber = StrToInt(std::string_view(arg).substr(1, kNumberDigits));
    } else {
      SelectGroups(context, arg);
    }
  }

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
    WriteArticle(context, handle, ArticleNumber, form);
    context.server.NewsGrpClose(handle);
    return;
  }

  context.SelectedGroups.ForEach([&](const std::string& name) {
    const int32_t handle = context.server.NewsGrpOpen(name);
    if (handle < 0) {
      WriteOpenFailure(context.out, name);
      return;
    }
    const int32_t lowest = context.server.NewsArtNoMin(handle);
    const int32_t highest = context.server.NewsArtNoMax(handle);
    // Counted in 64 bits so a range that ends at the largest number stops.
    for (int64_t number = lowest; number <= highest; ++number)
      WriteArticle(context, handle, static_cast<int32_t>(number), form);
    context.server.NewsGrpClose(handle);
  });
}

}  // namespace tarnvel
