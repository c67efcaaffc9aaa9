// Runs command routines against the fake server, output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_context.h"
#include "app/commands.h"
#include "support/fake_server.h"

namespace tarnvel::testing {

class CommandTest : public ::testing::Test {
 protected:
  // Runs `command` with the command line `args` (the command word first).
  template <typename Command>
  void Run(const std::vector<std::string>& args, Command command) {
    Arguments arguments(args);
    Console console(&output_);
    Console error_console(&errors_, errors_are_terminal_);
    GroupList selected;
    TPCRE matcher(false, PCRE_CASELESS);
    CommandContext context(arguments, console, server_, selected, matcher, error_console);
    command(context);
    console.Flush();
  }

  FakeServer server_;
  std::string output_;
  // Standard error, and whether it counts as a terminal.
  std::string errors_;
  bool errors_are_terminal_ = false;
};

}  // namespace tarnvel::testing
