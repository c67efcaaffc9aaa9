// TMessagefile cuts one input file into the single messages the import hands
// to the server. On opening it decides from the first line that can decide
// whether the file is an rnews batch, an mbox mailbox or one message; the
// caller may instead have the whole file read as the body of one message
// with a made header (mkPlainText).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgfile/textfile.h"

namespace tarnvel {

enum class TMessageKind : int32_t {
  mkNone = 0,        // nothing readable found: no messages
  mkSingle = 1,      // one message with its own header lines
  mkMbox = 2,        // messages separated by lines beginning "From "
  mkRnews = 3,       // "#! rnews <count>" lines, each followed by count bytes
  mkPlainText = 99,  // set by the caller: the file is one message's body
};

class TMessagefile final {
 public:
  // Opens the file (EFOpenError when it cannot be read) and decides
  // MessageKind. Every Mode reads, as in TTextfile, which gets it.
  TMessagefile(const std::string& FileName, char Mode);
  // The same for an opened input, standard input for one.
  TMessagefile(std::unique_ptr<InputBytes> Input, char Mode);
  TMessagefile(const TMessagefile&) = delete;
  TMessagefile& operator=(const TMessagefile&) = delete;

  // True when no further message can come. Reads ahead to know.
  bool AtEnd();

  // The next message with CR LF line ends, or an empty Text when none was
  // found at this point (which is not the end: ask AtEnd). An rnews count
  // that is not a whole number raises EConvertError.
  void NextMessage(std::string& Text);

  // The reader's line-end decision, taken when the kind was decided.
  bool LfOnly() const { return lf_only_; }
  // The input's name (a file's path, or "stdin"), its progress and size.
  const std::string& FileName() const { return reader_->FileName(); }
  const TTextfile& Reader() const { return *reader_; }

  // Set before the first NextMessage: an mbox separator must then also
  // hold a ":".
  bool StrictFromLines = false;
  TMessageKind MessageKind = TMessageKind::mkNone;

 private:
  void DetectKind();
  bool IsSeparator(std::string_view Line) const;
  void ReadRest(std::string& Text);
  void ReadMboxMessage(std::string& Text);
  void ReadRnewsArticle(std::string& Text);
  void AddPlainTextHeader(std::string& Text);

  std::unique_ptr<TTextfile> reader_;
  bool lf_only_ = false;
};

}  // namespace tarnvel
