/*
 * Turns the process into a daemon and reports how its start went. Detach forks: the parent reads a
 * close-on-exec pipe until end of file, then exits 0 only if it read exactly the ready mark, else
 * prints what it read and exits 1. The child keeps the write end in a StartReport. Ready closes
 * that end right after the mark.
 */
#include "server/daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

namespace tarnvel {
namespace {

constexpr char kReady[] = "R";

void WriteAllOf(int fd, const std::string& text) {
  const ssize_t n = write(fd, text.data(), text.size());
  (void)n;  // the starter may be gone; nothing else to tell
}

}  // namespace

void StartReport::Fail(const std::string& message) {
  if (pipe_.valid()) {
    WriteAllOf(pipe_.get(), message);
  } else {
    std::fprintf(stderr, "quorbeld: %s\n", message.c_str());
  }
}

void StartReport::Ready() {
  if (pipe_.valid()) WriteAllOf(pipe_.get(), kReady);
  // Closing the pipe is what lets the waiting parent's read return end of file.
  pipe_.Reset();
}

StartReport Detach() {
  int pipe_fds[2];
  // If the pipe or the fork fails, the caller goes on in the foreground with a report that writes
  // to standard error.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return StartReport();
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return StartReport();
  }
  if (child > 0) {
    close(pipe_fds[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
    if (message == kReady) _exit(0);
    if (message.empty()) message = "the server ended while starting";
    std::fprintf(stderr, "quorbeld: %s\n", message.c_str());
    _exit(1);
  }
  close(pipe_fds[0]);
  setsid();
  return StartReport(pipe_fds[1]);
}

PidFile::PidFile(std::filesystem::path path) : path_(std::move(path)) {
  const std::string pid = std::to_string(getpid()) + "\n";
  const UniqueFd fd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.valid()) WriteAllOf(fd.get(), pid);
}

PidFile::~PidFile() { unlink(path_.c_str()); }

UniqueFd BlockStopSignals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  // The signals are blocked before the signalfd is made, so they stay pending for it instead of
  // ending the process.
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return UniqueFd(signalfd(-1, &stop_signals, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace tarnvel
