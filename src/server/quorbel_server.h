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

// What one client connection holds: its open group handles, and whether
// its calls stop at the first failure.
struct Session {
  std::map<int32_t, int64_t> handles;  // handle -> group id
  int32_t next_handle = 1;
  // Set by ControlHaltOnError(true): once a call fails, every later call of
  // the connection is refused unrun (halted) until ControlHaltOnError(false).
  bool halt_on_error = false;
  bool halted = false;
};

// What a server takes from its clients.
struct ServerLimits {
  // The largest article NewsImport stores; larger ones are refused and
  // logged. A request may be this large plus kFrameOverhead.
  size_t max_article_size = size_t{64} << 20;
  static constexpr size_t kFrameOverhead = size_t{1} << 20;
  size_t MaxRequestSize() const { return max_article_size + kFrameOverhead; }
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
  explicit QuorbelServer(const std::filesystem::path& data_dir, ServerLimits limits = {});

  // Carries out `method` (ASCII case ignored, as late binding resolves
  // names) with `args`, which hold every argument's value after the call.
  // A failure raises EOleError: kUnknownName for a method that does not
  // exist, kBadParamCount / kTypeMismatch for unfitting arguments,
  // kException with a description for everything else. `changed`, when
  // given, gets the by-reference arguments the method changes (bit i:
  // argument i), which are all an answer needs to carry back.
  Variant Invoke(Session& session, std::string_view method, std::vector<Variant>& args,
                 uint32_t* changed = nullptr);

  // Runs the calls made while it lives in one store transaction, so that
  // a run of imports costs one commit: an import that returned true is
  // stored once Commit has returned, and not at all when the batch ends
  // without it.
  class ImportBatch {
   public:
    explicit ImportBatch(QuorbelServer& server) : batch_(server.store_) {}
    void Commit() { batch_.Commit(); }
    bool Lost() const { return batch_.Lost(); }

   private:
    Store::Batch batch_;
  };

  // Refuses an import that came too large to be read (its first bytes, as
  // far as they came, identify it in the log); returns the answer, false.
  Variant RefuseOversizedImport(std::string_view head, size_t size);

  // The import of one message, as NewsImport and the news service's feeds
  // run it: the groups of `group_list`, or of the Newsgroups header when
  // that is blank; a known Message-ID is a duplicate unless
  // `ignore_history`. A refusal is logged. Stored means committed; a store
  // failure raises EStoreError.
  ImportVerdict ImportArticle(std::string_view article, std::string_view group_list,
                              bool ignore_history, bool only_existing);

  Logger& log() { return log_; }
  Store& store() { return store_; }
  const ServerLimits& limits() const { return limits_; }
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
  Variant ControlHaltOnError(Session&, std::vector<Variant>& args);

  // Logs why the message (or as much of it as came) is not stored.
  Variant Refuse(std::string_view message, std::string_view reason);
  std::string OversizeReason(size_t size) const;

  // The score rules as the file stands now; a bad rule is logged once.
  const ScoreRules& CurrentScoreRules();

  DataDir data_dir_;
  ServerLimits limits_;
  Logger log_;
  Store store_;
  ScoreFileCache scores_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace tarnvel
