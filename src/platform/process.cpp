// A child in a process group of its own, so that stopping a kernel also stops
// whatever its code started (a shell command, a subprocess left sleeping). On
// POSIX systems the child is spawned with posix_spawn into a new group; on
// Windows SDL's process API starts it and a job object holds it and its
// descendants. Every path out of a Process reaps the child.
#include "platform/process.h"

#include <SDL3/SDL.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quern {

uint64_t tickMs() { return SDL_GetTicks(); }

void sleepMs(int ms) { SDL_Delay(Uint32(ms)); }

namespace {

// Polls done() every 2 ms for up to ms milliseconds.
template <class Done>
bool waitUntil(Done done, int ms) {
  uint64_t start = tickMs();
  while (!done()) {
    if (tickMs() - start >= uint64_t(ms)) return false;
    sleepMs(2);
  }
  return true;
}

}  // namespace

#if defined(_WIN32)

struct Process::Child {
  SDL_Process* process = nullptr;  // owns the three streams below
  SDL_IOStream* input = nullptr;
  SDL_IOStream* output = nullptr;
  SDL_IOStream* errors = nullptr;
  HANDLE job = nullptr;  // the child and everything it starts
  long pid = 0;
  bool exited = false;
};

namespace {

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

// A job that ends its processes when its last handle closes, so even a crash
// of this program takes the kernel's descendants with it.
HANDLE jobFor(long pid) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(pid));
  if (process) {
    AssignProcessToJobObject(job, process);
    CloseHandle(process);
  }
  return job;
}

}  // namespace

Process::Process() = default;
Process::~Process() { end(200); }

bool Process::running() const { return child_ && child_->process; }
bool Process::hasErrorStream() const { return child_ && child_->errors; }
long Process::id() const { return child_ ? child_->pid : 0; }

Process::Start Process::start(const std::vector<std::string>& args, std::string* platformError) {
  if (running()) return Start::Ok;
  SDL_PropertiesID props = SDL_CreateProperties();
  if (!props) {
    *platformError = SDL_GetError();
    return Start::NotCreated;
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  SDL_SetPointerProperty(props, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_APP);
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_APP);
  SDL_SetNumberProperty(props, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_APP);
  SDL_Process* process = SDL_CreateProcessWithProperties(props);
  SDL_DestroyProperties(props);
  if (!process) {
    *platformError = SDL_GetError();
    return Start::NotCreated;
  }
  child_ = std::make_unique<Child>();
  child_->process = process;
  SDL_PropertiesID own = SDL_GetProcessProperties(process);
  child_->pid = long(SDL_GetNumberProperty(own, SDL_PROP_PROCESS_PID_NUMBER, 0));
  child_->job = jobFor(child_->pid);
  child_->input = SDL_GetProcessInput(process);
  child_->output = SDL_GetProcessOutput(process);
  child_->errors = static_cast<SDL_IOStream*>(SDL_GetPointerProperty(own, SDL_PROP_PROCESS_STDERR_POINTER, nullptr));
  if (!child_->input || !child_->output) return Start::NoPipes;
  return Start::Ok;
}

size_t Process::write(const char* data, size_t size, Io* status) {
  if (!child_ || !child_->input) {
    *status = Io::Closed;
    return 0;
  }
  size_t n = SDL_WriteIO(child_->input, data, size);
  *status = n > 0 ? Io::Ready : statusOf(child_->input);
  return n;
}

void Process::flush() {
  if (child_ && child_->input) SDL_FlushIO(child_->input);
}

size_t Process::read(char* buffer, size_t size, Io* status) {
  return readFrom(child_ ? child_->output : nullptr, buffer, size, status);
}

size_t Process::readErrors(char* buffer, size_t size, Io* status) {
  return readFrom(child_ ? child_->errors : nullptr, buffer, size, status);
}

bool Process::exited() {
  if (!running()) return true;
  if (!child_->exited) child_->exited = SDL_WaitProcess(child_->process, false, nullptr);
  return child_->exited;
}

void Process::closeInput() {
  if (!running() || !child_->input) return;
  // The process closes whatever its property still names when destroyed.
  SDL_CloseIO(child_->input);
  SDL_SetPointerProperty(SDL_GetProcessProperties(child_->process), SDL_PROP_PROCESS_STDIN_POINTER, nullptr);
  child_->input = nullptr;
}

// A console control event needs a console the child shares; kernels have
// none, so an interrupt there is left to the caller's fallback (ending the
// process after a grace period).
bool Process::interrupt() { return false; }

void Process::end(int graceMs) {
  if (!running()) return;
  closeInput();
  auto gone = [this] { return exited(); };
  if (!waitUntil(gone, graceMs)) {
    SDL_KillProcess(child_->process, false);
    if (!waitUntil(gone, graceMs)) {
      SDL_KillProcess(child_->process, true);
      SDL_WaitProcess(child_->process, true, nullptr);
    }
  }
  if (child_->job) {
    TerminateJobObject(child_->job, 1);
    CloseHandle(child_->job);
  }
  SDL_DestroyProcess(child_->process);
  child_.reset();
}

#else  // POSIX

struct Process::Child {
  pid_t pid = 0;  // also the id of its process group
  int input = -1, output = -1, errors = -1;  // this side's ends of the pipes
  bool exited = false;  // left, but not yet reaped
};

namespace {

// Writing to a pipe whose reader died must fail the write, not kill us.
void ignoreBrokenPipes() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

void closeFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// A pipe whose two ends are not inherited by children; dup2 in the child
// makes the copy it needs.
bool makePipe(int fds[2]) {
  if (::pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  return true;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

Process::Io statusOfErrno() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Process::Io::NotReady
                                                                   : Process::Io::Closed;
}

size_t readFrom(int fd, char* buffer, size_t size, Process::Io* status) {
  if (fd < 0) {
    *status = Process::Io::Closed;
    return 0;
  }
  ssize_t n = ::read(fd, buffer, size);
  if (n > 0) {
    *status = Process::Io::Ready;
    return size_t(n);
  }
  *status = n == 0 ? Process::Io::Closed : statusOfErrno();
  return 0;
}

// The environment children get: SDL's copy, which the program (and tests)
// may have changed.
struct ChildEnvironment {
  char** vars = SDL_GetEnvironmentVariables(SDL_GetEnvironment());
  ~ChildEnvironment() { SDL_free(vars); }
};

}  // namespace

Process::Process() = default;
Process::~Process() { end(200); }

bool Process::running() const { return child_ != nullptr; }
bool Process::hasErrorStream() const { return child_ && child_->errors >= 0; }
long Process::id() const { return child_ ? long(child_->pid) : 0; }

Process::Start Process::start(const std::vector<std::string>& args, std::string* platformError) {
  if (running()) return Start::Ok;
  if (args.empty() || args[0].empty()) {
    *platformError = "no program named";
    return Start::NotCreated;
  }
  ignoreBrokenPipes();
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* p : {in, out, err}) {
      closeFd(&p[0]);
      closeFd(&p[1]);
    }
  };
  if (!makePipe(in) || !makePipe(out) || !makePipe(err)) {
    *platformError = std::strerror(errno);
    closeAll();
    return Start::NoPipes;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own (group id = the child's id), default signal handling
  // for the broken pipe this program ignores, and no blocked signals.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildEnvironment env;
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), env.vars);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) {
    *platformError = std::strerror(failed);
    closeAll();
    return Start::NotCreated;
  }
  closeFd(&in[0]);
  closeFd(&out[1]);
  closeFd(&err[1]);
  child_ = std::make_unique<Child>();
  child_->pid = pid;
  child_->input = in[1];
  child_->output = out[0];
  child_->errors = err[0];
  for (int fd : {child_->input, child_->output, child_->errors}) setNonBlocking(fd);
  return Start::Ok;
}

size_t Process::write(const char* data, size_t size, Io* status) {
  if (!child_ || child_->input < 0) {
    *status = Io::Closed;
    return 0;
  }
  ssize_t n = ::write(child_->input, data, size);
  if (n > 0) {
    *status = Io::Ready;
    return size_t(n);
  }
  *status = n == 0 ? Io::NotReady : statusOfErrno();
  return 0;
}

// Pipe writes are not buffered here.
void Process::flush() {}

size_t Process::read(char* buffer, size_t size, Io* status) {
  return readFrom(child_ ? child_->output : -1, buffer, size, status);
}

size_t Process::readErrors(char* buffer, size_t size, Io* status) {
  return readFrom(child_ ? child_->errors : -1, buffer, size, status);
}

// The child is left unreaped (WNOWAIT), so its id, which names its group,
// cannot be taken by another process before the group is ended.
bool Process::exited() {
  if (!child_) return true;
  if (!child_->exited) {
    siginfo_t info{};
    int r = waitid(P_PID, id_t(child_->pid), &info, WEXITED | WNOHANG | WNOWAIT);
    child_->exited = (r == 0 && info.si_pid == child_->pid) || (r != 0 && errno == ECHILD);
  }
  return child_->exited;
}

void Process::closeInput() {
  if (child_) closeFd(&child_->input);
}

bool Process::interrupt() {
  if (!child_ || exited()) return false;
  return ::kill(-child_->pid, SIGINT) == 0;
}

void Process::end(int graceMs) {
  if (!child_) return;
  closeInput();
  auto gone = [this] { return exited(); };
  const pid_t group = child_->pid;
  if (!waitUntil(gone, graceMs)) {
    ::kill(-group, SIGTERM);
    if (!waitUntil(gone, graceMs)) ::kill(-group, SIGKILL);
  }
  // Whatever the child started goes with it, even after a clean exit.
  ::kill(-group, SIGKILL);
  int status = 0;
  while (::waitpid(child_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  closeFd(&child_->output);
  closeFd(&child_->errors);
  child_.reset();
}

#endif

}  // namespace quern
