// Process: one child program with pipes to its standard input, output and
// error, on the platform's process API. Reads and writes never block; the
// caller polls. Used by the language kernels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Process;
struct SDL_IOStream;

namespace quern {

// Milliseconds from a fixed point, and a sleep, for polling loops.
uint64_t tickMs();
void sleepMs(int ms);

class Process {
 public:
  enum class Start { Ok, NoProperties, NotCreated, NoPipes };
  // What a read or write that moved no bytes means.
  enum class Io { Ready, NotReady, Closed };

  Process() = default;
  ~Process();  // ends the child as end() does
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Runs args[0] (a bare name is looked up on the search path) with the
  // rest as arguments. On NotCreated, *platformError holds the system's text.
  Start start(const std::vector<std::string>& args, std::string* platformError);
  bool running() const { return process_ != nullptr; }
  bool hasErrorStream() const { return errors_ != nullptr; }

  size_t write(const char* data, size_t size, Io* status);
  void flush();
  size_t read(char* buffer, size_t size, Io* status);        // standard output
  size_t readErrors(char* buffer, size_t size, Io* status);  // standard error

  bool exited();      // without blocking
  void closeInput();  // the child sees end of file
  // Closes the input, waits up to graceMs for the child to leave, then asks
  // it to terminate, waits again, and finally kills it. The child is always
  // reaped, and the object is empty afterwards.
  void end(int graceMs);

 private:
  SDL_Process* process_ = nullptr;  // owns the three streams below
  SDL_IOStream* input_ = nullptr;
  SDL_IOStream* output_ = nullptr;
  SDL_IOStream* errors_ = nullptr;
  bool exited_ = false;  // reaped already
};

}  // namespace quern
