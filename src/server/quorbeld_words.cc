/*
 * Prints what quorbeld says about itself: the usage text, and the answers to a command line of
 * exactly one word, --version or --help. The main program asks here first, and parses options only
 * when this gives no exit status; its own Usage prints the same usage text to standard error when
 * parsing fails.
 */
#include "server/quorbeld_words.h"

#include <cstdio>
#include <string_view>

namespace tarnvel {

// Outside the unnamed namespace because the header declares it extern and the main program's Usage
// prints it too.
const char kQuorbeldUsage[] =
    "usage: quorbeld [--store DIR] [--socket PATH] [--foreground] [--spin MICROSECONDS] [--pin]\n"
    "                [--max-article-size BYTES]\n"
    "                [--nntp [ADDRESS:]PORT [--nntp-clients N] [--nntp-timeout SECONDS]]\n"
    "       quorbeld --version | --help\n";

namespace {

// Printed only by --help, after the usage text.
const char kOptions[] =
    "\n"
    "The Quorbel news server: keeps a newsgroup store and answers automation\n"
    "calls on a Unix socket.\n"
    "\n"
    "  --store DIR               data directory (default ~/.local/share/quorbel)\n"
    "  --socket PATH             the socket (default /run/user/UID/quorbel/quorbeld.sock,\n"
    "                            or /tmp/quorbel-UID/quorbeld.sock)\n"
    "  --foreground              stay in the foreground instead of detaching\n"
    "  --spin MICROSECONDS       poll this long after an answer (default 0)\n"
    "  --pin                     keep to the CPU it starts on; its clients follow it\n"
    "  --max-article-size BYTES  refuse larger articles (default 67108864)\n"
    "  --nntp [ADDRESS:]PORT     serve the store over NNTP too; a port alone listens\n"
    "                            on 127.0.0.1 and ::1 (off by default)\n"
    "  --nntp-clients N          news clients at once (default 1000)\n"
    "  --nntp-timeout SECONDS    close a news client idle this long (default 600)\n"
    "  --version                 show the version and end\n"
    "  --help                    show this help and end\n"
    "\n"
    "A listening socket handed over by a service manager (socket activation) is\n"
    "served instead of one of its own, in the foreground. SIGTERM, SIGINT or\n"
    "SIGHUP stop the server. See quorbeld(8).\n";

}  // namespace

// TARNVEL_VERSION is joined at compile time, so it must expand to a string literal.
const char* QuorbeldVersionLine() { return "Quorbel news server quorbeld " TARNVEL_VERSION; }

// Counting arguments keeps "quorbeld --help --foreground" (argc 3) out of here. ParseOptions then
// rejects --help as unknown, so usage goes to standard error with status 2.
std::optional<int> AnswerConventionalWord(int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view word = argv[1];
  if (word == "--version") {
    std::printf("%s\n", QuorbeldVersionLine());
  } else if (word == "--help") {
    std::fputs(kQuorbeldUsage, stdout);
    std::fputs(kOptions, stdout);
  } else {
    return std::nullopt;
  }
  // A full disk or a closed pipe must not pass for an answer.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace tarnvel
