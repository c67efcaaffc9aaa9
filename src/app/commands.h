// The command routines the entry runs, one per command word.
#pragma once

#include "app/command_context.h"

namespace tarnvel {

void InfoCommand(CommandContext& context);
void GroupsCommand(CommandContext& context);
// Which text of an article type and export write.
enum class ArticleForm {
  kAsStored,  // NewsArtText: the article as stored (type)
  kExport,    // NewsArtTextExport: the server's export form (export)
};
void TypeExportCommand(CommandContext& context, ArticleForm form);
void LocateCommand(CommandContext& context, const std::string& message_id);
void DeleteCommand(CommandContext& context, const std::string& message_id);
void ScoreViewCommand(CommandContext& context);
void ScoreTestCommand(CommandContext& context, const std::string& argument);
void GrepCommand(CommandContext& context);
void ImportCommand(CommandContext& context);

// Adds the server's groups that `Pattern` matches (every group when it is
// empty) to SelectedGroups.
void SelectGroups(CommandContext& context, const std::string& Pattern);

}  // namespace tarnvel
