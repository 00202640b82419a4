/*
 * Runs a program as a child process and collects what it writes. Three pipes connect the child's
 * standard input, output and error. The child sets up its environment and working directory, then
 * runs the program. The parent polls: it feeds the input without blocking and reads both outputs
 * until the child closes them and the input is finished, then waits for the exit status. logLines
 * splits collected text into lines.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quern::testing {

ProgramRun runProgram(const ProgramSpec& spec) {
  int in[2], out[2], err[2];
  ProgramRun run;
  // If a pipe cannot be made, the run comes back with exit code -1 and no output.
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return run;
  // If the child exits before reading all its input, the write then fails with an error instead of
  // killing the test process with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Closing the original descriptors leaves only 0, 1 and 2. If the child kept the write end of
    // its own input, it would never see end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // The user's own settings must not steer a test: unless the test names
    // a preference home of its own, the child gets one that holds nothing.
    std::string home = std::filesystem::temp_directory_path() / "quern-tests-home";
    // This is set before spec.env, so a test that names its own XDG_DATA_HOME replaces it.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    for (const auto& [name, value] : spec.env) setenv(name.c_str(), value.c_str(), 1);
    // Exit code 126 marks a failed change of directory and 127 a failed exec, so a test can tell
    // them apart from the program's own codes.
    if (!spec.workDir.empty() && chdir(spec.workDir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(spec.program.c_str()));
    for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(spec.program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  size_t written = 0;
  // Empty input is closed at once so the child sees end of file. Otherwise the write end is made
  // non-blocking: while a full input pipe waits on the child, the loop can still drain output the
  // child is blocked on.
  if (spec.input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  int openOut = 2;
  while (openOut > 0 || in[1] >= 0) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    // An error, or 60 seconds without activity, ends the loop; the child is still waited for
    // below.
    if (poll(fds, 3, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      // Entries set to -1 are skipped. POLLHUP and POLLERR count, so a closed pipe is read once
      // and seen as ended.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --openOut;
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in[1], spec.input.data() + written, spec.input.size() - written);
      if (n > 0) written += size_t(n);
      // The input is closed after a write error or the last byte, so the child sees end of file.
      if (n < 0 || written == spec.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  for (int fd : {in[1], out[0], err[0]})
    if (fd >= 0) close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Splits at each newline. A final newline adds no empty line, but empty lines in the middle stay:
// "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
std::vector<std::string> logLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace quern::testing
