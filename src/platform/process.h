// Process: one child program with pipes to its standard input, output and
// error. Reads and writes never block; the caller polls. Used by the language
// kernels. The child leads a process group of its own (a job object on
// Windows), and ending it ends everything it started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quern {

// Milliseconds from a fixed point, and a sleep, for polling loops.
uint64_t tickMs();
void sleepMs(int ms);

class Process {
 public:
  enum class Start { Ok, NotCreated, NoPipes };
  // What a read or write that moved no bytes means.
  enum class Io { Ready, NotReady, Closed };

  Process();
  ~Process();  // ends the child as end() does
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Runs args[0] (a bare name is looked up on the search path) with the
  // rest as arguments. On NotCreated, *platformError holds the system's text.
  Start start(const std::vector<std::string>& args, std::string* platformError);
  bool running() const;
  bool hasErrorStream() const;
  // The child's process id; 0 when none runs.
  long id() const;

  size_t write(const char* data, size_t size, Io* status);
  void flush();
  size_t read(char* buffer, size_t size, Io* status);        // standard output
  size_t readErrors(char* buffer, size_t size, Io* status);  // standard error

  bool exited();      // without blocking
  // Asks the child's group to stop what it is doing (SIGINT), which a child
  // may catch and carry on. False when that cannot be sent.
  bool interrupt();
  void closeInput();  // the child sees end of file
  // Closes the input, waits up to graceMs for the child to leave, then asks
  // its whole group to terminate, waits again, and finally kills the group.
  // The child is always reaped, and the object is empty afterwards; whatever
  // the child started is ended with it, even when the child left by itself.
  void end(int graceMs);

  struct Child;  // the platform's handles

 private:
  std::unique_ptr<Child> child_;
};

}  // namespace quern
