// The server's automation object: every method of the newsgroup store,
// dispatched by name. It knows nothing of sockets, so the same object serves
// the socket loop of quorbeld, tests and the fuzz target in-process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/variant.h"
#include "server/data_dir.h"
#include "server/logger.h"
#include "server/score_file_cache.h"
#include "server/store.h"

namespace tarnvel {

// What one client connection holds: its open group handles.
struct Session {
  std::map<int32_t, int64_t> handles;  // handle -> group id
  int32_t next_handle = 1;
};

// What became of one message handed to the import.
struct ImportVerdict {
  enum class Outcome { kStored, kDuplicate, kRejected };
  Outcome outcome = Outcome::kRejected;
  std::string message_id;  // the stored one, or the one read from the message
  std::string reason;      // why it was refused

  bool stored() const { return outcome == Outcome::kStored; }
};

class QuorbelServer {
 public:
  // Opens (or creates) the store in `data_dir`, which it holds locked: the
  // store store.db, the log quorbeld.log and the score file live there.
  // Raises EStoreError when the directory or the store cannot be used.
  explicit QuorbelServer(const std::filesystem::path& data_dir);

  // Carries out `method` (ASCII case ignored, as late binding resolves
  // names) with `args`, which hold every argument's value after the call.
  // A failure raises EOleError: kUnknownName for a method that does not
  // exist, kBadParamCount / kTypeMismatch for unfitting arguments,
  // kException with a description for everything else.
  Variant Invoke(Session& session, std::string_view method, std::vector<Variant>& args);

  // The import of one message, as NewsImport and the news service's feeds
  // run it: the groups of `group_list`, or of the Newsgroups header when
  // that is blank; a known Message-ID is a duplicate unless
  // `ignore_history`. A refusal is logged. Stored means committed; a store
  // failure raises EStoreError.
  ImportVerdict ImportArticle(std::string_view article, std::string_view group_list,
                              bool ignore_history, bool only_existing);

  Logger& log() { return log_; }
  Store& store() { return store_; }
  const std::filesystem::path& data_dir() const { return data_dir_.path(); }

 private:
  struct Method;
  static const Method* FindMethod(std::string_view name);

  int64_t GroupOf(const Session& session, const Variant& handle) const;

  Variant ControlGetInfo(Session&, std::vector<Variant>& args);
  Variant ControlFlush(Session&, std::vector<Variant>& args);
  Variant NewsGrpCount(Session&, std::vector<Variant>& args);
  Variant NewsGrpName(Session&, std::vector<Variant>& args);
  Variant NewsGrpOpen(Session&, std::vector<Variant>& args);
  Variant NewsGrpClose(Session&, std::vector<Variant>& args);
  Variant NewsArtCount(Session&, std::vector<Variant>& args);
  Variant NewsArtNoMin(Session&, std::vector<Variant>& args);
  Variant NewsArtNoMax(Session&, std::vector<Variant>& args);
  Variant NewsArtText(Session&, std::vector<Variant>& args);
  Variant NewsArtTextExport(Session&, std::vector<Variant>& args);
  Variant NewsImport(Session&, std::vector<Variant>& args);
  Variant NewsLocateMID(Session&, std::vector<Variant>& args);
  Variant NewsDeleteByMID(Session&, std::vector<Variant>& args);
  Variant NewsScoreListFor(Session&, std::vector<Variant>& args);
  Variant NewsScoreTest(Session&, std::vector<Variant>& args);

  // The score rules as the file stands now; a bad rule is logged once.
  const ScoreRules& CurrentScoreRules();

  DataDir data_dir_;
  Logger log_;
  Store store_;
  ScoreFileCache scores_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace tarnvel
