/*
 * Checks the RPC message codec by packing responses, requests and argument lists with the wire
 * helpers or by hand, then reading them back with DecodeResponse, DecodeRequest and
 * DecodeArguments. A decoder returns an empty optional for a message that is not of its kind or is
 * badly formed, while DecodeArguments throws EOleError for a value it cannot carry.
 */
#include "rpc/wire.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rpc/ole_error.h"

namespace tarnvel {
namespace {

// The handle owns the decoded data, so it must outlive every use of get().
msgpack::object_handle Decode(const msgpack::sbuffer& bytes) {
  return msgpack::unpack(bytes.data(), bytes.size());
}

// An error response with the code packed as given (signed or unsigned).
template <typename Code>
msgpack::sbuffer ErrorWithCode(Code code) {
  msgpack::sbuffer out;
  msgpack::packer<msgpack::sbuffer> packer(out);
  // Four items: kind, msgid 7, the error as [code, description], and a nil result.
  packer.pack_array(4);
  packer.pack_int(kRpcResponse);
  packer.pack_uint32(7);
  packer.pack_array(2);
  packer.pack(code);
  packer.pack(std::string("Invalid group handle 3"));
  packer.pack_nil();
  return out;
}

struct CodeCase {
  msgpack::sbuffer bytes;
  // With no code, DecodeResponse must reject the whole message.
  std::optional<uint32_t> code;  // nothing: not a response
};

TEST(DecodeResponse, ErrorCodesSignedOrUnsignedAreTheSameCode) {
  // Traces: the int32 -2147352567 read as unsigned is 2^32 - 2147352567 = 0x80020009, and -1 is
  // 0xFFFFFFFF; 0x100000000 is one past the largest uint32, -2147483649 is one below the smallest
  // int32, and a string is no code at all.
  const CodeCase cases[] = {
      {ErrorWithCode(uint32_t{0x80020009}), 0x80020009},
      {ErrorWithCode(int32_t{-2147352567}), 0x80020009},
      {ErrorWithCode(uint32_t{0x80020006}), 0x80020006},
      {ErrorWithCode(int32_t{-2147352570}), 0x80020006},
      {ErrorWithCode(int32_t{-1}), 0xFFFFFFFF},
      {ErrorWithCode(uint32_t{5}), 5},
      // Beyond 32 bits either way the code is no code.
      {ErrorWithCode(uint64_t{0x100000000}), std::nullopt},
      {ErrorWithCode(int64_t{-2147483649LL}), std::nullopt},
      {ErrorWithCode(std::string("0x80020009")), std::nullopt},
  };
  for (const CodeCase& c : cases) {
    const msgpack::object_handle message = Decode(c.bytes);
    const std::optional<Response> response = DecodeResponse(message.get());
    ASSERT_EQ(response.has_value(), c.code.has_value()) << message.get();
    if (!response) continue;
    EXPECT_EQ(response->msgid, 7u);
    ASSERT_TRUE(response->error.has_value());
    EXPECT_EQ(response->error->code, *c.code);
    EXPECT_EQ(response->error->description, "Invalid group handle 3");
  }
}

TEST(DecodeResponse, ResultCarriesTheValueAndTheArgumentsAfterTheCall) {
  msgpack::sbuffer bytes;
  // PackResult sends every argument, so they come back indexed 0 and 1.
  PackResult(bytes, 3, Variant(true), {Variant("group"), Variant(int32_t{12})});
  const msgpack::object_handle message = Decode(bytes);
  const std::optional<Response> response = DecodeResponse(message.get());
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->msgid, 3u);
  EXPECT_FALSE(response->error.has_value());
  EXPECT_EQ(response->result, Variant(true));
  using Args = std::vector<std::pair<uint32_t, Variant>>;
  EXPECT_EQ(response->args, (Args{{0, Variant("group")}, {1, Variant(int32_t{12})}}));

  // Only the arguments a method changed, by index.
  msgpack::sbuffer changed;
  // Bit i of the mask selects argument i: 0b110 sends indexes 1 and 2 and leaves out "<id>".
  PackChangedResult(changed, 4, Variant(true),
                    {Variant("<id>"), Variant("group"), Variant(int32_t{12})}, 0b110);
  const msgpack::object_handle changed_message = Decode(changed);
  const std::optional<Response> changed_response = DecodeResponse(changed_message.get());
  ASSERT_TRUE(changed_response.has_value());
  EXPECT_EQ(changed_response->args, (Args{{1, Variant("group")}, {2, Variant(int32_t{12})}}));
}

TEST(DecodeRequest, RequestsAndNotificationsButNothingElse) {
  msgpack::sbuffer request;
  PackRequest(request, 9, "NewsGrpName", {Variant(int32_t{0})});
  const msgpack::object_handle decoded = Decode(request);
  const std::optional<Request> call = DecodeRequest(decoded.get());
  ASSERT_TRUE(call.has_value());
  // A request with a msgid expects a reply.
  EXPECT_TRUE(call->wants_reply);
  EXPECT_EQ(call->msgid, 9u);
  EXPECT_EQ(call->method, "NewsGrpName");
  EXPECT_EQ(DecodeArguments(*call->params), std::vector<Variant>{Variant(int32_t{0})});

  msgpack::sbuffer response;
  PackResult(response, 9, Variant(), {});
  const msgpack::object_handle not_a_request = Decode(response);
  // A response must not decode as a request.
  EXPECT_FALSE(DecodeRequest(not_a_request.get()).has_value());
}

TEST(DecodeArguments, AValueOfAKindCallsDoNotCarryIsATypeMismatch) {
  msgpack::sbuffer bytes;
  msgpack::packer<msgpack::sbuffer> packer(bytes);
  packer.pack_array(2);
  packer.pack(1);
  // A double is not a kind that calls carry.
  packer.pack(2.5);
  const msgpack::object_handle params = Decode(bytes);
  try {
    DecodeArguments(params.get().via.array);
    ADD_FAILURE() << "no failure";
  } catch (const EOleError& error) {
    EXPECT_EQ(error.code(), static_cast<uint32_t>(OleCode::kTypeMismatch));
    // Arguments are numbered from 1 in the message, so the double at index 1 is "Argument 2".
    EXPECT_EQ(error.Message(), "Argument 2 has a type calls do not carry");
  }
}

}  // namespace
}  // namespace tarnvel
