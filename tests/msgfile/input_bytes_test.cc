#include "msgfile/input_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "msgfile/decompressor.h"
#include "msgfile/message_file.h"
#include "support/compressors.h"
#include "support/temp_dir.h"
#include "sys/unique_fd.h"

namespace tarnvel::testing {
namespace {

std::string ReadAllBytes(InputBytes& input) {
  std::string bytes;
  char buffer[4096];
  while (const size_t n = input.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

std::string Unpacked(const TempDir& dir, const std::string& stored) {
  const auto input = InputBytes::OpenFile(dir.Write("input", stored));
  return ReadAllBytes(*input);
}

TEST(StartsWithCompressionMagic, TheFiveFormats) {
  const std::pair<std::string, bool> cases[] = {
      {std::string("\x1F\x8B\x08", 3), true},       {std::string("\x1F\x9D\x90", 3), true},
      {std::string("\xFD" "7zXZ\0", 6), true},      {std::string("\x28\xB5\x2F\xFD", 4), true},
      {"BZh91AY&SY", true},                          {"BZh0", false},
      {"BZh", false},                                {std::string("\xFD" "7zXZ", 5), false},
      {"\x1F", false},                               {"From someone", false},
      {"", false},
  };
  for (const auto& [head, compressed] : cases) {
    EXPECT_EQ(StartsWithCompressionMagic(head), compressed) << ::testing::PrintToString(head);
  }
}

// What only looks like a compressed start, or a batch line with no
// compressed data behind it, is read as it stands.
TEST(InputBytes, DataThatOnlyLookCompressedPassUnchanged) {
  TempDir dir;
  for (const std::string stored : {"#! cunbatch\n#! rnews 3\nabc", "#! gunbatch", "#! zunbatch x\n",
                                   "BZh9 is no bzip2 stream\n", ""}) {
    EXPECT_EQ(Unpacked(dir, stored), stored);
  }
}

TEST(InputBytes, EveryCompressorUnpacksEvenToNothing) {
  TempDir dir;
  for (const Compressor& compressor : kCompressors) {
    for (const std::string bytes : {"", "a", "#! rnews 1\nx"}) {
      EXPECT_EQ(Unpacked(dir, Compressed(dir, bytes, compressor)), bytes) << compressor.name;
    }
  }
}

// A gzip file holding a cunbatch batch: both layers come off.
TEST(InputBytes, CompressedFileWithACompressedBatchInside) {
  TempDir dir;
  const std::string batch = "#! cunbatch\n" + Compressed(dir, "#! rnews 1\nx", CompressorNamed("compress"));
  EXPECT_EQ(Unpacked(dir, Compressed(dir, batch, CompressorNamed("gzip"))), "#! rnews 1\nx");
}

TEST(InputBytes, RawFiguresOfAFile) {
  TempDir dir;
  const std::string stored = Compressed(dir, std::string(100000, 'x'), CompressorNamed("gzip"));
  const std::string path = dir.Write("input.gz", stored);
  const timespec times[2] = {{946818247, 0}, {946818247, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const auto input = InputBytes::OpenFile(path);
  EXPECT_EQ(input->Name(), path);
  EXPECT_EQ(input->RawSize(), stored.size());
  EXPECT_EQ(input->Modified(), 946818247);
  EXPECT_EQ(ReadAllBytes(*input).size(), 100000u);
  // Counted as stored, not as unpacked.
  EXPECT_EQ(input->RawBytesRead(), stored.size());
}

TEST(InputBytes, FifoIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  const std::string path = dir / "fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_THROW(InputBytes::OpenFile(path), EFOpenError);
}

// A slow feed: the kind and the first message are there before the rest of
// the data, and nothing waits for more input than that.
TEST(InputBytes, PipeIsReadAsItComes) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd write_end(fds[1]);
  const std::string first = "#! rnews 5\nabc\r\n";
  ASSERT_EQ(::write(write_end.get(), first.data(), first.size()), static_cast<ssize_t>(first.size()));
  auto reading = std::async(std::launch::async, [read_end = fds[0]] {
    TMessagefile file(InputBytes::FromSource(std::make_unique<DescriptorSource>(read_end, "pipe"), "pipe"), 'r');
    std::string text;
    file.NextMessage(text);
    return std::make_pair(file.MessageKind, text);
  });
  const bool in_time = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  write_end.Reset();  // lets a reading that waits end
  EXPECT_TRUE(in_time) << "the reader waited for the end of the data";
  const auto [kind, text] = reading.get();
  EXPECT_EQ(kind, TMessageKind::mkRnews);
  EXPECT_EQ(text, "abc\r\r\n");
  ::close(fds[0]);
}

// An mbox of numbered messages, as the splitter hands them on.
std::string Mailbox(int count, std::vector<std::string>* messages) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::string body = "Subject: message " + std::to_string(i) + "\n\nbody " +
                             std::to_string(i * 7919 % 10007) + " of a message\n";
    bytes += "From someone Sat Jan  1 00:00:00 2000\n" + body;
    std::string crlf;
    for (const char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    messages->push_back(crlf);
  }
  return bytes;
}

// The messages of `path` up to an EReadError, which must name the file.
std::vector<std::string> MessagesUpToTheError(const std::string& path) {
  std::vector<std::string> read;
  try {
    TMessagefile file(path, 'r');
    std::string text;
    while (!file.AtEnd()) {
      file.NextMessage(text);
      read.push_back(text);
    }
    ADD_FAILURE() << path << ": no error";
  } catch (const EReadError& e) {
    EXPECT_TRUE(e.Message().starts_with("Datei " + path + " kann nicht gelesen werden: ")) << e.Message();
  }
  return read;
}

// Cut short: the messages before the cut come out whole (none when it lies
// in the format's first block), then an error names the file. Damaged: an
// error all the same, at the latest where the format checks its data.
TEST(InputBytes, DamagedCompressedDataEndsWithAnErrorNamingTheFile) {
  TempDir dir;
  std::vector<std::string> expected;
  const std::string mailbox = Mailbox(40000, &expected);
  for (const char* name : {"gzip", "bzip2", "xz", "zstd"}) {
    SCOPED_TRACE(name);
    const std::string packed = Compressed(dir, mailbox, CompressorNamed(name));
    const std::vector<std::string> read =
        MessagesUpToTheError(dir.Write("cut", packed.substr(0, packed.size() * 3 / 4)));
    ASSERT_LT(read.size(), expected.size());
    EXPECT_TRUE(read == std::vector<std::string>(expected.begin(), expected.begin() + read.size()));

    std::string damaged = packed;
    damaged[damaged.size() * 3 / 4] = static_cast<char>(damaged[damaged.size() * 3 / 4] ^ 0x55);
    EXPECT_LT(MessagesUpToTheError(dir.Write("damaged", damaged)).size(), expected.size());
  }
}

}  // namespace
}  // namespace tarnvel::testing
