// Request bytes in, response bytes out: framing, errors and refusals.
#include "server/request_handler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sqlite3.h>

#include "rpc/ole_error.h"
#include "rpc/wire.h"
#include "server_test_util.h"

namespace tarnvel::testing {
namespace {

// Packs one request with PackRequest and returns its bytes as a string, so tests can concatenate
// several requests into one pipelined buffer.
std::string Request(uint32_t msgid, std::string_view method, std::vector<Variant> args) {
  msgpack::sbuffer out;
  PackRequest(out, msgid, method, args);
  return std::string(out.data(), out.size());
}

// The responses in `bytes`, each as [msgid, error code or 0, return value].
struct Response {
  uint32_t msgid;
  uint32_t code;
  Variant value;
  std::vector<Variant> args;
};

// Decodes every response packed back to back in bytes; msgpack::unpack advances offset past each
// object and the loop stops at the end. Element 1 is the msgid. Element 2 is the error: nil, or an
// array whose first item is the code. Element 3 is the result, as [return value, map of changed
// arguments by index].
std::vector<Response> Responses(const msgpack::sbuffer& bytes) {
  std::vector<Response> responses;
  size_t offset = 0;
  while (offset < bytes.size()) {
    msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size(), offset);
    const msgpack::object_array& items = handle.get().via.array;
    // code stays 0 on success; value and args stay empty when an error came back.
    Response response{items.ptr[1].as<uint32_t>(), 0, Variant(), {}};
    if (items.ptr[2].type != msgpack::type::NIL) {
      response.code = items.ptr[2].via.array.ptr[0].as<uint32_t>();
    } else {
      const msgpack::object_array& result = items.ptr[3].via.array;
      response.value = *UnpackVariant(result.ptr[0]);
      // The changed arguments by index; gaps stay empty.
      const msgpack::object_map& changed = result.ptr[1].via.map;
      for (uint32_t i = 0; i < changed.size; ++i) {
        const uint32_t index = changed.ptr[i].key.as<uint32_t>();
        // args grows to the highest changed index plus one. E.g. changes {1: "", 2: 0} give
        // [empty, "", 0], the list the pipelining test expects.
        if (response.args.size() <= index) response.args.resize(index + 1);
        response.args[index] = *UnpackVariant(changed.ptr[i].val);
      }
    }
    responses.push_back(response);
  }
  return responses;
}

// Feeds raw request bytes to HandleRequestBytes against an in-process server. session_ lives for
// the whole test, so state a call leaves on it carries into later Handle calls.
class RequestHandlerTest : public ::testing::Test {
 protected:
  // Clears out_ first so it holds only the answers to these bytes. The result is false when the
  // bytes must end the connection, as the refusal cases show.
  bool Handle(const std::string& bytes) {
    out_.clear();
    return HandleRequestBytes(server_.server(), session_, bytes, out_);
  }

  InProcessServer server_;
  Session session_;
  msgpack::sbuffer out_;
};

TEST_F(RequestHandlerTest, AnswersPipelinedRequestsInOrder) {
  // Three requests in one buffer are all answered, in order. The unknown method gets an error code
  // instead of ending the connection.
  ASSERT_TRUE(Handle(Request(7, "NewsGrpCount", {}) + Request(8, "NewsLocateMID", {"<a>", "", 0}) +
                     Request(9, "Nope", {})));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[0].msgid, 7u);
  EXPECT_EQ(responses[0].value, Variant(0));
  EXPECT_EQ(responses[1].msgid, 8u);
  EXPECT_EQ(responses[1].value, Variant(false));
  // Only what the method changes comes back: not the Message-ID sent.
  EXPECT_EQ(responses[1].args, (std::vector<Variant>{Variant(), "", 0}));
  EXPECT_EQ(responses[2].code, static_cast<uint32_t>(OleCode::kUnknownName));
}

TEST_F(RequestHandlerTest, TextMayArriveAsBinAndArgumentsOfOtherKindsAreRefused) {
  msgpack::sbuffer request;
  msgpack::packer<msgpack::sbuffer> packer(request);
  // Packed by hand: a request [0, 1, bin method, [bin argument]] followed by [0, 2, str method,
  // [double]]. Each bin length must equal its body's length.
  packer.pack_array(4);
  packer.pack_int(0);
  packer.pack_int(1);
  packer.pack_bin(11);
  packer.pack_bin_body("NewsGrpOpen", 11);
  packer.pack_array(1);
  packer.pack_bin(1);
  packer.pack_bin_body("g", 1);
  packer.pack_array(4);
  packer.pack_int(0);
  packer.pack_int(2);
  packer.pack("NewsGrpName");
  packer.pack_array(1);
  packer.pack_double(1.5);
  ASSERT_TRUE(Handle(std::string(request.data(), request.size())));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 2u);
  // The bin method name and argument were taken as text, so NewsGrpOpen ran and returned a value
  // instead of an error.
  EXPECT_EQ(responses[0].value, Variant(-1));
  EXPECT_EQ(responses[1].code, static_cast<uint32_t>(OleCode::kTypeMismatch));
}

TEST_F(RequestHandlerTest, NotificationsRunWithoutAnswer) {
  msgpack::sbuffer request;
  msgpack::packer<msgpack::sbuffer> packer(request);
  // In MessagePack-RPC, type 2 with three items is a notification: it has no msgid to answer, but
  // the import still runs.
  packer.pack_array(3);
  packer.pack_int(2);
  packer.pack("NewsImport");
  packer.pack_array(4);
  packer.pack("Newsgroups: g\r\n\r\nbody");
  packer.pack("");
  packer.pack(false);
  packer.pack(false);
  ASSERT_TRUE(Handle(std::string(request.data(), request.size())));
  EXPECT_EQ(out_.size(), 0u);
  // A group count of 1 shows the notification's import took effect.
  EXPECT_EQ(server_.Call("NewsGrpCount").AsInteger(), 1);
}

TEST_F(RequestHandlerTest, BytesThatAreNoRequestEndTheConnection) {
  const std::string cases[] = {
      std::string("\xc1", 1),                    // never used byte
      std::string("\x93\x00\x01\xa1x", 5),       // request with 3 items
      std::string("\x94\x01\x01\xa1x\x90", 6),   // a response sent to the server
      std::string("\x94\x00\xff\xa1x\x90", 6),   // negative msgid
      std::string("\x94\x00\x01\x01\x90", 5),    // method not text
      std::string("\x94\x00\x01\xa1x\x01", 6),   // params not an array
      std::string("\x2a", 1),                    // not an array
  };
  // Every case must make Handle return false; the streamed size tells which case failed.
  for (const std::string& bytes : cases) EXPECT_FALSE(Handle(bytes)) << bytes.size();
}

TEST_F(RequestHandlerTest, ARequestOverTheLimitIsPassedOverUnrunAndAnswered) {
  // A text header announcing 2 GiB: the bytes are dropped as they come, so
  // nothing near the frame limit is ever held, and no answer comes before
  // the request has passed.
  const std::string header("\x94\x00\x01\xa1x\x91\xdb\x7f\xff\xff\xff", 11);
  // The tail is one byte over MaxRequestSize yet far short of the announced length. The request is
  // still in progress, so Handle returns true with nothing to answer.
  EXPECT_TRUE(Handle(header + std::string(ServerLimits().MaxRequestSize() + 1, 'a')));
  EXPECT_EQ(out_.size(), 0u);
}

std::string Article(const std::string& mid, const std::string& groups) {
  return "Message-ID: " + mid + "\r\nNewsgroups: " + groups + "\r\n\r\nbody\r\n";
}

std::string ImportRequest(uint32_t msgid, const std::string& mid, const std::string& groups) {
  // Arguments are the article text, an empty group list, then two false flags.
  return Request(msgid, "NewsImport", {Article(mid, groups), "", false, false});
}

TEST_F(RequestHandlerTest, ImportsAtHandAreAnsweredInOrder) {
  // The second import repeats a Message-ID and is answered false. The third is cross-posted to g
  // and h, so two groups exist at the end.
  ASSERT_TRUE(Handle(ImportRequest(1, "<a@x>", "g") + ImportRequest(2, "<a@x>", "g") +
                     ImportRequest(3, "<b@x>", "g,h") + Request(4, "NewsGrpCount", {})));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 4u);
  EXPECT_EQ(responses[0].value, Variant(true));
  EXPECT_EQ(responses[1].value, Variant(false));  // its Message-ID came just before
  EXPECT_EQ(responses[2].value, Variant(true));
  EXPECT_EQ(responses[3].value, Variant(2));
  // Nothing of the article comes back with the answer.
  EXPECT_TRUE(responses[0].args.empty());
}

// A group whose numbers are used up makes every import into it fail.
void UseUpNumbers(InProcessServer& server, const std::string& group) {
  // Edits the store's database file directly, inside the callback given to Reopen.
  const std::filesystem::path db_file = server.dir() / "store.db";
  server.Reopen([&] {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_file.c_str(), &db), SQLITE_OK);
    const std::string sql =
        "UPDATE groups SET next_number = 2147483648 WHERE name = CAST('" + group + "' AS BLOB)";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  });
}

TEST_F(RequestHandlerTest, AfterAFailureAHaltingConnectionRunsNothingUntilCleared) {
  // Importing into full first creates the group whose counter is then pushed to the end.
  ASSERT_TRUE(server_.Import(Article("<f@x>", "full")));
  UseUpNumbers(server_, "full");
  // With halting on, the failed import into full makes the next two calls answer kException
  // without running. ControlHaltOnError itself still runs, and setting it to false lets the last
  // import through.
  ASSERT_TRUE(Handle(Request(1, "ControlHaltOnError", {true}) + ImportRequest(2, "<1@x>", "g") +
                     ImportRequest(3, "<2@x>", "full") + ImportRequest(4, "<3@x>", "g") +
                     Request(5, "NewsGrpCount", {}) + Request(6, "ControlHaltOnError", {false}) +
                     ImportRequest(7, "<4@x>", "g")));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 7u);
  EXPECT_EQ(responses[0].value, Variant(true));
  EXPECT_EQ(responses[1].value, Variant(true));
  EXPECT_EQ(responses[2].code, static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(responses[3].code, static_cast<uint32_t>(OleCode::kException));  // not run
  EXPECT_EQ(responses[4].code, static_cast<uint32_t>(OleCode::kException));  // not run
  EXPECT_EQ(responses[5].value, Variant(true));
  EXPECT_EQ(responses[6].value, Variant(true));
  const int32_t g = server_.Open("g");
  // Only the import before the failure and the one after the clearing reached g; <3@x> is not
  // found, so the halted import never ran.
  EXPECT_EQ(server_.Call("NewsArtCount", {g}), Variant(2));  // <1@x> and <4@x>
  Variant mid = "<3@x>", group = "", number = 0;
  std::vector<Variant> locate = {mid, group, number};
  EXPECT_FALSE(server_.CallRef("NewsLocateMID", locate).AsBoolean());
}

TEST_F(RequestHandlerTest, WithoutHaltingTheCallsAfterAFailureRun) {
  ASSERT_TRUE(server_.Import(Article("<f@x>", "full")));
  UseUpNumbers(server_, "full");
  // The import into full fails the same way, but halting was never turned on, so the import after
  // it still runs.
  ASSERT_TRUE(Handle(ImportRequest(1, "<1@x>", "g") + ImportRequest(2, "<2@x>", "full") +
                     ImportRequest(3, "<3@x>", "g")));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[0].value, Variant(true));
  EXPECT_EQ(responses[1].code, static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(responses[2].value, Variant(true));
  EXPECT_EQ(server_.Call("NewsArtCount", {server_.Open("g")}), Variant(2));
}

// Same setup as RequestHandlerTest, but the server's article limit is kArticleLimit. Import passes
// its groups argument as the second parameter instead of an empty string.
class LimitedRequestHandlerTest : public ::testing::Test {
 protected:
  static constexpr size_t kArticleLimit = 100000;

  bool Handle(const std::string& bytes) {
    out_.clear();
    return HandleRequestBytes(server_.server(), session_, bytes, out_);
  }
  static std::string Import(uint32_t msgid, const std::string& article, const std::string& groups) {
    return Request(msgid, "NewsImport", {article, groups, false, false});
  }

  InProcessServer server_{ServerLimits{kArticleLimit}};
  Session session_;
  msgpack::sbuffer out_;
};

TEST_F(LimitedRequestHandlerTest, AnArticleOverTheLimitIsRefusedAndTheConnectionGoesOn) {
  // big's body alone is MaxRequestSize bytes. fits stays under the article limit because its
  // header is shorter than 100 bytes. just_over's body alone equals the limit, and its header
  // takes it past.
  const std::string big = "Message-ID: <big@x>\r\nNewsgroups: g\r\n\r\n" +
                          std::string(ServerLimits{kArticleLimit}.MaxRequestSize(), 'b');
  const std::string fits = "Message-ID: <fits@x>\r\nNewsgroups: g\r\n\r\n" +
                           std::string(kArticleLimit - 100, 'f');
  const std::string just_over = "Message-ID: <over@x>\r\nNewsgroups: g\r\n\r\n" +
                                std::string(kArticleLimit, 'o');
  // An article within its limit with a group list that takes the request
  // over the limit: the whole request counts, and no group is named by it.
  const std::string groups(ServerLimits{kArticleLimit}.MaxRequestSize() - kArticleLimit / 2, 'h');
  // Only fits is stored, so g is the one group. Each refused import is answered false and the
  // connection goes on to the count.
  ASSERT_TRUE(Handle(Import(1, big, "") + Import(2, fits, "") + Import(3, just_over, "") +
                     Import(4, "Newsgroups: g\r\n\r\n" + std::string(kArticleLimit / 2, 'a'), groups) +
                     Request(5, "NewsGrpCount", {})));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 5u);
  EXPECT_EQ(responses[0].value, Variant(false));
  EXPECT_EQ(responses[1].value, Variant(true));
  EXPECT_EQ(responses[2].value, Variant(false));
  EXPECT_EQ(responses[3].value, Variant(false));
  EXPECT_EQ(responses[4].value, Variant(1));
  EXPECT_EQ(server_.Call("NewsGrpName", {0}), Variant("g"));
  // The refusals of big and over must be logged with their Message-IDs in quorbeld.log in the
  // server's directory.
  std::ifstream log(server_.dir() / "quorbeld.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Import refused <big@x>: larger than the server accepts"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Import refused <over@x>: larger than the server accepts"), std::string::npos)
      << text;
}

TEST_F(LimitedRequestHandlerTest, AnotherCallOverTheLimitGetsAnError) {
  const std::string huge(ServerLimits{kArticleLimit}.MaxRequestSize(), 'x');
  // A call other than an import whose argument takes the request over the limit gets kException,
  // not false, and the next call is still answered.
  ASSERT_TRUE(Handle(Request(1, "NewsGrpOpen", {huge}) + Request(2, "NewsGrpCount", {})));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].code, static_cast<uint32_t>(OleCode::kException));
  EXPECT_EQ(responses[1].value, Variant(0));
}

TEST_F(RequestHandlerTest, AnIncompleteRequestWaitsForMoreBytes) {
  const std::string request = Request(3, "NewsGrpCount", {});
  // All but the last byte: Handle keeps the connection (true) and answers nothing until the rest
  // arrives.
  ASSERT_TRUE(Handle(request.substr(0, request.size() - 1)));
  EXPECT_EQ(out_.size(), 0u);
}

}  // namespace
}  // namespace tarnvel::testing
