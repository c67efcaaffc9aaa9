// The entry's dispatch, attach step, release and error report, run in
// process against the fake server.
#include "app/tarnvel.h"

#include <gtest/gtest.h>

#include "rpc/ole_error.h"
#include "support/fake_server.h"

namespace tarnvel::testing {
namespace {

// Runs the command line entry point against an in-process fake server and checks its output, exit
// status, number of attaches and the server's log. Run hands RunCommandLine a factory that counts
// attaches and either throws the set OLE error code or returns a reference to server_, so each
// test's calls share one server and one log.
class EntryTest : public ::testing::Test {
 protected:
  // output_ is cleared on each call, so every run's output is checked alone; attaches_ and the
  // server log keep counting across calls.
  int Run(const std::vector<std::string>& args) {
    output_.clear();
    Console console(&output_);
    const ProgramPath program{"/nonexistent/dir/tarnvel"};
    // RunCommandLine calls this factory when it attaches; a nonzero attach_failure_ makes the
    // attach throw that code.
    const int status = RunCommandLine(Arguments(args), program, console, [this]() -> std::unique_ptr<AutomationObject> {
      ++attaches_;
      if (attach_failure_ != 0) throw EOleError::FromCode(attach_failure_);
      return std::make_unique<FakeServerRef>(server_);
    });
    return status;
  }

  FakeServer server_;
  std::string output_;
  int attaches_ = 0;
  uint32_t attach_failure_ = 0;
};

struct UnknownWordCase {
  std::vector<std::string> args;
  const char* shown;
};

TEST_F(EntryTest, UnknownWordsAreRejectedWithoutTheServer) {
  // The message names the first word in lowercase. Words joined by | with an empty or unknown
  // part, a non-ASCII byte and unknown options are all refused with status 0.
  const UnknownWordCase cases[] = {
      {{"foo"}, "foo"},
      {{"Foo", "bar"}, "foo"},
      {{"info|"}, "info|"},
      {{"|info"}, "|info"},
      {{"INFO|GROUPZ"}, "info|groupz"},
      {{"\xC4info"}, "\xC4info"},
      {{"--foo"}, "--foo"},
      {{"--versions"}, "--versions"},
      {{"-help"}, "-help"},
  };
  for (const UnknownWordCase& c : cases) {
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(output_, std::string("ERROR: Unknown command \"") + c.shown +
                           "\"! See \"tarnvel help\" for usage.\r\n");
  }
  EXPECT_EQ(attaches_, 0);
}

TEST_F(EntryTest, RunsOfCommandWordsAttachAndRunNothing) {
  // A word made only of known commands joined by | attaches and releases, yet calls no server
  // method.
  for (const char* word : {"info|groups", "grep|locate|delete", "type|export"}) {
    EXPECT_EQ(Run({word}), 0);
    EXPECT_EQ(output_, "");
  }
  EXPECT_EQ(attaches_, 3);
  EXPECT_EQ(server_.Log(), (std::vector<std::string>{"<released>", "<released>", "<released>"}));
}

TEST_F(EntryTest, InfoInAnyCaseWritesTheStatusText) {
  server_.Returns("ControlGetInfo", Variant("Quorbel 1.0\r\nGroups: 2"));
  EXPECT_EQ(Run({"Info"}), 0);
  EXPECT_EQ(output_, "Quorbel 1.0\r\nGroups: 2\r\n");
  EXPECT_EQ(server_.Log(), (std::vector<std::string>{"ControlGetInfo()", "<released>"}));
  // A null result prints as an empty line.
  server_.Returns("ControlGetInfo", Variant::Null());
  EXPECT_EQ(Run({"INFO"}), 0);
  EXPECT_EQ(output_, "\r\n");
}

TEST_F(EntryTest, AttachFailurePrintsTwoLinesAndFails) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  // Known codes get their text; an unknown one gets a German label with the code in eight
  // uppercase hex digits.
  const Case cases[] = {
      {0x80040154, "Class not registered"},
      {0x80080005, "Server execution failed"},
      {0x8004ABCD, "OLE-Fehler 8004ABCD"},
  };
  for (const Case& c : cases) {
    attach_failure_ = c.code;
    EXPECT_EQ(Run({"info"}), 1);
    EXPECT_EQ(output_, std::string("Object \"Quorbel.App\" could not be created!\r\nERROR: ") + c.text + "\r\n");
  }
}

TEST_F(EntryTest, EscapingErrorEndsWithTheReportAfterEarlierOutput) {
  server_.AddGroup("alt.test");
  // The pattern [ cannot compile, so EPCRE escapes the command; the run still ends with the report
  // and with the server released.
  EXPECT_EQ(Run({"groups", "test", "["}), 1);
  EXPECT_EQ(output_.find("Exception EPCRE in Modul tarnvel bei "), 0u) << output_;
  EXPECT_NE(output_.find(".\nPCRE/compile: "), std::string::npos) << output_;
  EXPECT_EQ(output_.substr(output_.size() - 3), ".\r\n");
  EXPECT_EQ(server_.Log().back(), "<released>");
}

TEST_F(EntryTest, FailedServerCallReportsItsText) {
  server_.AddGroup("alt.test", {{1, "A\r\n"}, {2, "B\r\n"}});
  // The server fails this call with the disconnected code, and that code's text is printed on its
  // own line.
  server_.Fails("NewsArtNoMax", static_cast<uint32_t>(OleCode::kDisconnected));
  EXPECT_EQ(Run({"type", "alt"}), 1);
  EXPECT_NE(output_.find("\nThe object invoked has disconnected from its clients.\r\n"), std::string::npos)
      << output_;
}

TEST_F(EntryTest, UnknownMethodReportsTheGermanText) {
  server_.On("ControlGetInfo", [](std::vector<Variant>&) -> Variant {
    throw EOleError::UnknownMethod("ControlGetInfo");
  });
  EXPECT_EQ(Run({"info"}), 1);
  EXPECT_NE(output_.find("\nDie Methode 'ControlGetInfo' wird vom Automatisierungsobjekt nicht unterstützt.\r\n"),
            std::string::npos)
      << output_;
}

TEST_F(EntryTest, EmptyArgumentsYieldNoArgument) {
  server_.Returns("ControlGetInfo", Variant("ok"));
  // An empty argument before info counts as no word, so info runs.
  EXPECT_EQ(Run({"", "info"}), 0);
  EXPECT_EQ(output_, "ok\r\n");
}

}  // namespace
}  // namespace tarnvel::testing
