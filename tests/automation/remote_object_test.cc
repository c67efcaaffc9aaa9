// The client object against a scripted peer (every kind of answer and
// failure) and against a real quorbeld (every method, by-reference values).
#include "automation/remote_object.h"

#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "rpc/ole_error.h"
#include "rpc/wire.h"
#include "support/server_fixture.h"
#include "sys/unix_socket.h"

namespace tarnvel::testing {
namespace {

// The one connection a peer takes.
UniqueFd AcceptOne(int listener) {
  // An accept that fails with EAGAIN, as a non-blocking listener does before the client has
  // connected, is retried every millisecond. Any other failure returns the invalid descriptor.
  UniqueFd connection(accept(listener, nullptr, nullptr));
  while (!connection.valid() && errno == EAGAIN) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    connection.Reset(accept(listener, nullptr, nullptr));
  }
  return connection;
}

// The msgid of the next request on `connection`; nothing once it has ended.
std::optional<uint32_t> NextRequest(int connection, msgpack::unpacker& unpacker) {
  msgpack::object_handle request;
  // Reads chunks of up to 4096 bytes until the unpacker holds a whole message; a closed stream or
  // a receive error gives nullopt.
  while (!unpacker.next(request)) {
    unpacker.reserve_buffer(4096);
    const ssize_t n = recv(connection, unpacker.buffer(), 4096, 0);
    if (n <= 0) return std::nullopt;
    unpacker.buffer_consumed(static_cast<size_t>(n));
  }
  // In a msgpack-rpc request array, element 0 is the message type and element 1 the msgid.
  return request.get().via.array.ptr[1].as<uint32_t>();
}

// Accepts one connection and, for each of its first `requests` requests,
// lets `answer` respond with raw bytes (or close the connection by
// returning nothing); then closes it.
class ScriptedPeer {
 public:
  using Answer = std::function<std::optional<std::string>(uint32_t msgid)>;

  // Members start in declaration order, so dir_ exists before the listener path is built. The
  // listener is bound before the thread starts, so Connect works as soon as the constructor
  // returns.
  explicit ScriptedPeer(Answer answer, int requests = 1)
      : listener_(ListenUnix(dir_.path() / "peer.sock")), thread_([this, answer, requests] {
          const UniqueFd connection = AcceptOne(listener_.get());
          msgpack::unpacker unpacker;
          for (int i = 0; i < requests; ++i) {
            const std::optional<uint32_t> msgid = NextRequest(connection.get(), unpacker);
            // Returning from the thread destroys connection, which closes it. This is how a
            // missing answer stands for a peer that hangs up.
            if (!msgid) return;
            const std::optional<std::string> bytes = answer(*msgid);
            if (!bytes) return;
            WriteAll(connection.get(), bytes->data(), bytes->size());
          }
        }) {}
  // Tests declare the client after the peer, so the client is destroyed first. Its closed
  // connection ends a peer that is still waiting for requests.
  ~ScriptedPeer() { thread_.join(); }

  std::unique_ptr<AutomationObject> Connect() {
    return std::make_unique<RemoteObject>(ConnectUnix(dir_.path() / "peer.sock"));
  }

 private:
  TempDir dir_;
  UniqueFd listener_;
  std::thread thread_;
};

std::string Error(uint32_t msgid, uint32_t code, const std::string& description) {
  msgpack::sbuffer out;
  PackError(out, msgid, code, description);
  return std::string(out.data(), out.size());
}

// An error response whose code travels as a signed 32-bit integer, as a
// server may send it.
std::string SignedError(uint32_t msgid, uint32_t code, const std::string& description) {
  // Packs a response array of type, msgid, a pair of code and description, and a nil result.
  // Because the code goes out as int32, codes above 0x7FFFFFFF travel as negative numbers.
  msgpack::sbuffer out;
  msgpack::packer<msgpack::sbuffer> packer(out);
  packer.pack_array(4);
  packer.pack_int(kRpcResponse);
  packer.pack_uint32(msgid);
  packer.pack_array(2);
  packer.pack_int32(static_cast<int32_t>(code));
  packer.pack(description);
  packer.pack_nil();
  return std::string(out.data(), out.size());
}

std::string Result(uint32_t msgid, const Variant& value, std::vector<Variant> args) {
  msgpack::sbuffer out;
  PackResult(out, msgid, value, args);
  return std::string(out.data(), out.size());
}

struct FailureCase {
  const char* what;
  ScriptedPeer::Answer answer;
  uint32_t code;
  const char* message;
};

TEST(RemoteObjectTest, EveryFailureGivesItsCodeAndText) {
  // An unknown method gets a client-side text naming the method, whatever the server sends. A
  // server description wins after trailing dots and spaces are trimmed. Without text, a known code
  // gets its standard text and an unknown code a hex fallback. Signed codes give the same results
  // as unsigned ones.
  const FailureCase cases[] = {
      {"unknown method", [](uint32_t id) { return Error(id, 0x80020006, "whatever"); },
       0x80020006, "Die Methode 'Frobnicate' wird vom Automatisierungsobjekt nicht unterstützt"},
      {"server description, trimmed",
       [](uint32_t id) { return Error(id, 0x80020009, "Invalid group handle 7. .  "); },
       0x80020009, "Invalid group handle 7"},
      {"known code without text",
       [](uint32_t id) { return Error(id, 0x8002000E, ""); }, 0x8002000E,
       "Invalid number of parameters"},
      {"unknown code without text", [](uint32_t id) { return Error(id, 0x8ABCDEF0, ""); },
       0x8ABCDEF0, "OLE-Fehler 8abcdef0"},
      {"unknown method, code signed",
       [](uint32_t id) { return SignedError(id, 0x80020006, "whatever"); }, 0x80020006,
       "Die Methode 'Frobnicate' wird vom Automatisierungsobjekt nicht unterstützt"},
      {"server description, code signed",
       [](uint32_t id) { return SignedError(id, 0x80020009, "Invalid group handle 7."); },
       0x80020009, "Invalid group handle 7"},
      {"known code without text, signed",
       [](uint32_t id) { return SignedError(id, 0x8002000E, ""); }, 0x8002000E,
       "Invalid number of parameters"},
      {"unknown code without text, signed",
       [](uint32_t id) { return SignedError(id, 0x8ABCDEF0, ""); }, 0x8ABCDEF0,
       "OLE-Fehler 8abcdef0"},
      {"closed without answer", [](uint32_t) { return std::nullopt; }, 0x80010108,
       "The object invoked has disconnected from its clients"},
      {"closed in the middle of an answer",
       [](uint32_t id) { return Result(id, std::string(5000, 'x'), {}).substr(0, 100); },
       0x80010108, "The object invoked has disconnected from its clients"},
      {"garbage answer", [](uint32_t) { return std::string("\xc1", 1); }, 0x80020009,
       "Invalid response from the server"},
  };
  for (const FailureCase& c : cases) {
    ScriptedPeer peer(c.answer);
    auto app = peer.Connect();
    try {
      // The one argument is by value, so nothing is read back from the answer.
      app->Call("Frobnicate", {Arg::Val(1)});
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const EOleError& error) {
      EXPECT_EQ(error.code(), c.code) << c.what;
      EXPECT_EQ(error.Message(), c.message) << c.what;
    }
  }
}

TEST(RemoteObjectTest, ByReferenceArgumentsAreReadBackAndByValueOnesAreNot) {
  // The peer returns three argument values. The two by-reference variables take theirs, and the
  // third, passed by value, has no variable to receive "also".
  ScriptedPeer peer([](uint32_t id) { return Result(id, true, {"changed", 42, "also"}); });
  auto app = peer.Connect();
  Variant first = "in", second = 0;
  const Variant result =
      app->Call("NewsLocateMID", {Arg::Ref(first), Arg::Ref(second), Arg::Val("kept")});
  EXPECT_TRUE(result.AsBoolean());
  EXPECT_EQ(first, Variant("changed"));
  EXPECT_EQ(second, Variant(42));
}

TEST(RemoteObjectTest, CallsAfterADisconnectFailAtOnce) {
  ScriptedPeer peer([](uint32_t) { return std::nullopt; });
  auto app = peer.Connect();
  EXPECT_THROW(app->Call("ControlGetInfo"), EOleError);
  try {
    // With its only request answered by a hang-up, the peer is gone, and the second call must also
    // fail with the disconnect code.
    app->Call("ControlGetInfo");
    ADD_FAILURE();
  } catch (const EOleError& error) {
    EXPECT_EQ(error.code(), static_cast<uint32_t>(OleCode::kDisconnected));
  }
}

// An answer whose value is the request's own msgid.
ScriptedPeer::Answer EchoMsgid() {
  // Echoing the msgid shows which request an answer belongs to. The tests expect msgids to start
  // at 1 and rise by one per request.
  return [](uint32_t msgid) { return Result(msgid, static_cast<int32_t>(msgid), {}); };
}

TEST(RemoteObjectTest, CallsInFlightAreAnsweredInOrderAndAGoneServerFailsTheFirstUnanswered) {
  ScriptedPeer peer(EchoMsgid(), 5);
  auto app = peer.Connect();
  // Ten requests are posted before any answer is taken. The peer answers five and then closes, so
  // the sixth take fails with the disconnect code.
  for (int i = 0; i < 10; ++i) app->Post("NewsArtText", {Variant(int32_t{100}), Variant(i)});
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(app->TakeAnswer(), Variant(i));
  try {
    app->TakeAnswer();
    ADD_FAILURE() << "no failure";
  } catch (const EOleError& error) {
    EXPECT_EQ(error.code(), static_cast<uint32_t>(OleCode::kDisconnected));
  }
}

TEST(RemoteObjectTest, DroppedAnswersArePassedOverByTheNextCall) {
  ScriptedPeer peer(EchoMsgid(), 4);
  auto app = peer.Connect();
  for (int i = 0; i < 3; ++i) app->Post("NewsArtText", {Variant(int32_t{100}), Variant(i)});
  EXPECT_EQ(app->TakeAnswer(), Variant(1));
  // Requests 2 and 3 are still unanswered. After dropping them, the next call passes over their
  // answers and gets its own, for msgid 4.
  app->DropAnswers();
  EXPECT_EQ(app->Posted(), 0u);
  EXPECT_EQ(app->Call("NewsGrpCount"), Variant(4));
}

class RealServerTest : public ::testing::Test {
 protected:
  // Connects straight to the fixture server's socket without any registration. server_ is declared
  // first, so it is already running when app_ is built.
  RealServerTest() : app_(std::make_unique<RemoteObject>(ConnectUnix(server_.socket_path()))) {}

  ServerProcess server_;
  std::unique_ptr<AutomationObject> app_;
};

TEST_F(RealServerTest, CallsEveryMethodWithItsArguments) {
  AutomationObject& app = *app_;
  Variant article = "Message-ID: <m@x>\r\nNewsgroups: de.test\r\nSubject: s\r\n\r\nbody\r\n";
  Variant groups = "";
  EXPECT_TRUE(app.Call("NewsImport", {Arg::Ref(article), Arg::Ref(groups), Arg::Val(false),
                                      Arg::Val(false)})
                  .AsBoolean());
  app.Call("ControlFlush");
  EXPECT_NE(app.Call("ControlGetInfo").AsString().find("Groups: 1"), std::string::npos);
  EXPECT_EQ(app.Call("NewsGrpCount").AsInteger(), 1);
  EXPECT_EQ(app.Call("NewsGrpName", {Arg::Val(0)}).AsString(), "de.test");

  Variant name = "de.test";
  // The name goes by reference, and the returned handle is then passed by reference to every group
  // call.
  Variant handle = app.Call("NewsGrpOpen", {Arg::Ref(name)});
  ASSERT_GE(handle.AsInteger(), 0);
  EXPECT_EQ(app.Call("NewsArtCount", {Arg::Ref(handle)}).AsInteger(), 1);
  EXPECT_EQ(app.Call("NewsArtNoMin", {Arg::Ref(handle)}).AsInteger(), 1);
  EXPECT_EQ(app.Call("NewsArtNoMax", {Arg::Ref(handle)}).AsInteger(), 1);
  EXPECT_EQ(app.Call("NewsArtText", {Arg::Ref(handle), Arg::Val(1)}).AsString(), article.string());
  // The export form is an rnews line carrying the article's byte count, followed by the article.
  EXPECT_EQ(app.Call("NewsArtTextExport", {Arg::Ref(handle), Arg::Val(1)}).AsString(),
            "#! rnews " + std::to_string(article.string().size()) + "\r\n" + article.string());

  Variant mid = "<m@x>", group = "", number = 0;
  EXPECT_TRUE(app.Call("NewsLocateMID", {Arg::Ref(mid), Arg::Ref(group), Arg::Ref(number)})
                  .AsBoolean());
  EXPECT_EQ(group, Variant("de.test"));
  EXPECT_EQ(number, Variant(1));

  EXPECT_EQ(app.Call("NewsScoreListFor", {Arg::Val("de.test")}).AsString(), "");
  Variant score_group = "de.test", match_list = "";
  EXPECT_EQ(app.Call("NewsScoreTest", {Arg::Ref(score_group), Arg::Val(article),
                                       Arg::Ref(match_list)})
                .AsInteger(),
            0);

  EXPECT_TRUE(app.Call("NewsDeleteByMID", {Arg::Ref(mid)}).AsBoolean());
  // After deletion, the old number gives empty text rather than an error.
  EXPECT_EQ(app.Call("NewsArtText", {Arg::Ref(handle), Arg::Val(1)}).AsString(), "");
  app.Call("NewsGrpClose", {Arg::Ref(handle)});
  // Once the group is closed, its handle is rejected with an error.
  EXPECT_THROW(app.Call("NewsArtCount", {Arg::Ref(handle)}), EOleError);
}

TEST_F(RealServerTest, ServerErrorsReachTheCallerAsTheirTexts) {
  struct Case {
    const char* method;
    std::vector<Variant> args;
    const char* message;
  };
  const Case cases[] = {
      {"NoSuchMethod", {}, "Die Methode 'NoSuchMethod' wird vom Automatisierungsobjekt nicht unterstützt"},
      {"NewsArtCount", {77}, "Invalid group handle 77"},
      {"NewsGrpName", {0}, "Group index 0 out of range"},
      {"NewsGrpName", {}, "NewsGrpName takes 1 arguments, not 0"},
  };
  for (const Case& c : cases) {
    std::vector<Variant> args = c.args;
    try {
      // Every case takes at most one argument, sent by value.
      if (args.empty()) app_->Call(c.method);
      else app_->Call(c.method, {Arg::Val(args[0])});
      ADD_FAILURE() << c.method;
    } catch (const EOleError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
  // The connection stays usable after failed calls.
  EXPECT_EQ(app_->Call("NewsGrpCount").AsInteger(), 0);
}

TEST_F(RealServerTest, LargeTextsTravelWhole) {
  std::string body;
  // Multiplying by 7 steps through all 256 byte values, NUL and bytes above 0x7F included, so a
  // 200000-byte binary body must arrive unchanged.
  for (int i = 0; i < 200000; ++i) body += static_cast<char>(i * 7);
  Variant article = "Message-ID: <big@x>\r\nNewsgroups: big\r\n\r\n" + body;
  ASSERT_TRUE(app_->Call("NewsImport", {Arg::Ref(article), Arg::Val(""), Arg::Val(false),
                                        Arg::Val(false)})
                  .AsBoolean());
  Variant name = "big";
  Variant handle = app_->Call("NewsGrpOpen", {Arg::Ref(name)});
  EXPECT_EQ(app_->Call("NewsArtText", {Arg::Ref(handle), Arg::Val(1)}).AsString(),
            article.string());
}

// The next call fails with the disconnect error instead of hanging.
void ExpectDisconnected(AutomationObject& app) {
  try {
    app.Call("NewsGrpCount");
    ADD_FAILURE() << "the call succeeded";
  } catch (const EOleError& error) {
    EXPECT_EQ(error.code(), static_cast<uint32_t>(OleCode::kDisconnected));
  }
}

TEST_F(RealServerTest, AKilledServerGivesTheDisconnectErrorNotAHang) {
  EXPECT_EQ(app_->Call("NewsGrpCount").AsInteger(), 0);
  server_.Stop(SIGKILL);
  ExpectDisconnected(*app_);
}

TEST_F(RealServerTest, AServerKilledDuringACallGivesTheDisconnectError) {
  // Stopped, the server takes the request but never answers; then it dies.
  kill(server_.pid(), SIGSTOP);
  // The kill comes 100 ms later, while the main thread is already blocked waiting for the answer.
  std::thread killer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server_.Stop(SIGKILL);
  });
  ExpectDisconnected(*app_);
  killer.join();
}

}  // namespace
}  // namespace tarnvel::testing
