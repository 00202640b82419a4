// On SDL3's process API. SDL reaps a child only when asked, so every path out
// of a Process waits for it; a child is never left running or as a zombie.
#include "platform/process.h"

#include <SDL3/SDL.h>

#if !defined(_WIN32)
#include <csignal>
#endif

namespace quern {

namespace {

// Writing to a pipe whose reader died must fail the write, not kill us.
void ignoreBrokenPipes() {
#if !defined(_WIN32)
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    std::signal(SIGPIPE, SIG_IGN);
  }
#endif
}

Process::Io statusOf(SDL_IOStream* stream) {
  switch (SDL_GetIOStatus(stream)) {
    case SDL_IO_STATUS_READY: return Process::Io::Ready;
    case SDL_IO_STATUS_NOT_READY: return Process::Io::NotReady;
    default: return Process::Io::Closed;
  }
}

size_t readFrom(SDL_IOStream* stream, char* buffer, size_t size, Process::Io* status) {
  if (!stream) {
    *status = Process::Io::Closed;
    return 0;
  }
  size_t n = SDL_ReadIO(stream, buffer, size);
  *status = n > 0 ? Process::Io::Ready : statusOf(stream);
  return n;
}

}  // namespace

uint64_t tickMs() { return SDL_GetTicks(); }

void sleepMs(int ms) { SDL_Delay(Uint32(ms)); }

Process::~Process() { end(200); }

Process::Start Process::start(const std::vector<std::string>& args, std::string* platformError) {
  if (process_) return Start::Ok;
  ignoreBrokenPipes();
  SDL_PropertiesID props = SDL_CreateProperties();
  if (!props) return Start::NoProperties;
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_APP);
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_APP);
  process_ = SDL_CreateProcessWithProperties(props);
  SDL_DestroyProperties(props);
  if (!process_) {
    *platformError = SDL_GetError();
    return Start::NotCreated;
  }
  exited_ = false;
  SDL_PropertiesID own = SDL_GetProcessProperties(process_);
  input_ = SDL_GetProcessInput(process_);
  output_ = SDL_GetProcessOutput(process_);
  errors_ = static_cast<SDL_IOStream*>(
      SDL_GetPointerProperty(own, SDL_PROP_PROCESS_STDERR_POINTER, nullptr));
  if (!input_ || !output_) return Start::NoPipes;
  return Start::Ok;
}

size_t Process::write(const char* data, size_t size, Io* status) {
  if (!input_) {
    *status = Io::Closed;
    return 0;
  }
  size_t n = SDL_WriteIO(input_, data, size);
  *status = n > 0 ? Io::Ready : statusOf(input_);
  return n;
}

// Writes to a pipe are not buffered here, and syncing a pipe is an error on
// some systems, so the outcome says nothing and is not reported.
void Process::flush() {
  if (input_) SDL_FlushIO(input_);
}

size_t Process::read(char* buffer, size_t size, Io* status) {
  return readFrom(output_, buffer, size, status);
}

size_t Process::readErrors(char* buffer, size_t size, Io* status) {
  return readFrom(errors_, buffer, size, status);
}

bool Process::exited() {
  if (!process_) return true;
  if (!exited_) exited_ = SDL_WaitProcess(process_, false, nullptr);
  return exited_;
}

void Process::closeInput() {
  if (!process_ || !input_) return;
  // The process closes whatever its property still names when destroyed, so
  // the stream is closed here and the property cleared.
  SDL_CloseIO(input_);
  SDL_SetPointerProperty(SDL_GetProcessProperties(process_), SDL_PROP_PROCESS_STDIN_POINTER, nullptr);
  input_ = nullptr;
}

void Process::end(int graceMs) {
  if (!process_) return;
  closeInput();
  auto waitFor = [this](int ms) {
    uint64_t start = tickMs();
    while (!exited()) {
      if (tickMs() - start >= uint64_t(ms)) return false;
      sleepMs(2);
    }
    return true;
  };
  if (!waitFor(graceMs)) {
    SDL_KillProcess(process_, false);
    if (!waitFor(graceMs)) {
      SDL_KillProcess(process_, true);
      exited_ = SDL_WaitProcess(process_, true, nullptr);
    }
  }
  SDL_DestroyProcess(process_);
  process_ = nullptr;
  input_ = output_ = errors_ = nullptr;
  exited_ = false;
}

}  // namespace quern
