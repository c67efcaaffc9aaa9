// Request bytes in, response bytes out: framing, errors and refusals.
#include "server/request_handler.h"

#include <gtest/gtest.h>

#include "rpc/ole_error.h"
#include "rpc/wire.h"
#include "server_test_util.h"

namespace tarnvel::testing {
namespace {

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

std::vector<Response> Responses(const msgpack::sbuffer& bytes) {
  std::vector<Response> responses;
  size_t offset = 0;
  while (offset < bytes.size()) {
    msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size(), offset);
    const msgpack::object_array& items = handle.get().via.array;
    Response response{items.ptr[1].as<uint32_t>(), 0, Variant(), {}};
    if (items.ptr[2].type != msgpack::type::NIL) {
      response.code = items.ptr[2].via.array.ptr[0].as<uint32_t>();
    } else {
      const msgpack::object_array& result = items.ptr[3].via.array;
      response.value = *UnpackVariant(result.ptr[0]);
      for (uint32_t i = 0; i < result.ptr[1].via.array.size; ++i)
        response.args.push_back(*UnpackVariant(result.ptr[1].via.array.ptr[i]));
    }
    responses.push_back(response);
  }
  return responses;
}

class RequestHandlerTest : public ::testing::Test {
 protected:
  bool Handle(const std::string& bytes) {
    out_.clear();
    return HandleRequestBytes(server_.server(), session_, bytes, out_);
  }

  InProcessServer server_;
  Session session_;
  msgpack::sbuffer out_;
};

TEST_F(RequestHandlerTest, AnswersPipelinedRequestsInOrder) {
  ASSERT_TRUE(Handle(Request(7, "NewsGrpCount", {}) + Request(8, "NewsLocateMID", {"<a>", "", 0}) +
                     Request(9, "Nope", {})));
  const std::vector<Response> responses = Responses(out_);
  ASSERT_EQ(responses.size(), 3u);
  EXPECT_EQ(responses[0].msgid, 7u);
  EXPECT_EQ(responses[0].value, Variant(0));
  EXPECT_EQ(responses[1].msgid, 8u);
  EXPECT_EQ(responses[1].value, Variant(false));
  EXPECT_EQ(responses[1].args, (std::vector<Variant>{"<a>", "", 0}));
  EXPECT_EQ(responses[2].code, static_cast<uint32_t>(OleCode::kUnknownName));
}

TEST_F(RequestHandlerTest, TextMayArriveAsBinAndArgumentsOfOtherKindsAreRefused) {
  msgpack::sbuffer request;
  msgpack::packer<msgpack::sbuffer> packer(request);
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
  EXPECT_EQ(responses[0].value, Variant(-1));
  EXPECT_EQ(responses[1].code, static_cast<uint32_t>(OleCode::kTypeMismatch));
}

TEST_F(RequestHandlerTest, NotificationsRunWithoutAnswer) {
  msgpack::sbuffer request;
  msgpack::packer<msgpack::sbuffer> packer(request);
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
  for (const std::string& bytes : cases) EXPECT_FALSE(Handle(bytes)) << bytes.size();
}

TEST_F(RequestHandlerTest, ARequestGrowingPastTheFrameLimitEndsTheConnection) {
  // A text header announcing 2 GiB: the decoder waits for it, but not past
  // the frame limit.
  const std::string header("\x94\x00\x01\xa1x\x91\xdb\x7f\xff\xff\xff", 11);
  EXPECT_TRUE(Handle(header + std::string(1000, 'a')));
  EXPECT_FALSE(Handle(header + std::string(kMaxFrameSize + 1, 'a')));
  EXPECT_EQ(out_.size(), 0u);
}

TEST_F(RequestHandlerTest, AnIncompleteRequestWaitsForMoreBytes) {
  const std::string request = Request(3, "NewsGrpCount", {});
  ASSERT_TRUE(Handle(request.substr(0, request.size() - 1)));
  EXPECT_EQ(out_.size(), 0u);
}

}  // namespace
}  // namespace tarnvel::testing
