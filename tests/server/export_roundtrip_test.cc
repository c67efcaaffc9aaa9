// The export form read back by the import's own rnews reader: a file of
// exported entries is a batch that yields the stored articles byte for byte.
#include <gtest/gtest.h>

#include <fstream>

#include "msgfile/message_file.h"
#include "server_test_util.h"

namespace tarnvel::testing {
namespace {

TEST(ExportRoundTripTest, ExportedBatchImportsAsTheSameArticles) {
  const std::string articles[] = {
      "Message-ID: <lf@x>\nNewsgroups: g\n\nbare LF lines\nonly\n",
      "Message-ID: <crlf@x>\r\nNewsgroups: g\r\n\r\nCR LF with a bare\rCR and a bare\nLF\r\n",
      "Message-ID: <open@x>\r\nNewsgroups: g\r\n\r\nno final line end",
  };
  InProcessServer source;
  for (const std::string& article : articles) ASSERT_TRUE(source.Import(article));
  const int32_t g = source.Open("g");
  std::string batch;
  for (int32_t number = 1; number <= 3; ++number)
    batch += source.Call("NewsArtTextExport", {g, number}).AsString();
  const std::filesystem::path file = source.dir() / "batch.rnews";
  std::ofstream(file, std::ios::binary) << batch;

  TMessagefile reader(file.string(), 'r');
  ASSERT_EQ(reader.MessageKind, TMessageKind::mkRnews);
  InProcessServer target;
  std::vector<std::string> read;
  while (!reader.AtEnd()) {
    std::string message;
    reader.NextMessage(message);
    if (message.empty()) continue;
    read.push_back(message);
    EXPECT_TRUE(target.Import(message));
  }
  ASSERT_EQ(read.size(), 3u);
  const int32_t copy = target.Open("g");
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i], articles[i]);
    EXPECT_EQ(target.Text(copy, i + 1), articles[i]);
  }
}

}  // namespace
}  // namespace tarnvel::testing
