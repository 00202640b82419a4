// Line handling and failure messages of one kernel process.
#include "kernel/kernel.h"

#include <algorithm>

#include "base/text_file.h"

namespace quern {

namespace {

constexpr int kGreetingTimeoutMs = 30000;
constexpr int kByeTimeoutMs = 100;

const char* const kShimArgument[kLangCount] = {"--vanilla", "-u", "--startup-file=no"};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Trims and folds every inner run of whitespace into one space.
std::string foldSpace(const std::string& text) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (isSpace(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.push_back(c);
  }
  return out;
}

std::string withErrors(std::string message, const std::string& errors) {
  if (!errors.empty()) message += ": " + errors;
  return message;
}

// A failed greeting quotes the first of what the kernel printed instead.
std::string withStray(std::string message, const std::string& stray) {
  if (stray.empty()) return message;
  std::string first = stray.substr(0, stray.find('\n'));
  if (first.size() > 200) first = first.substr(0, 200) + "...";
  return message + " (it printed \"" + first + "\")";
}

void keepStray(const std::string& line, std::string* stray) {
  if (stray->size() >= kStrayBytes) return;
  stray->append(line, 0, kStrayBytes - stray->size());
  stray->push_back('\n');
}

std::string tooLongMessage(Lang lang) {
  return std::string(langName(lang)) + " sent a line longer than " +
         std::to_string(kMaxLineBytes >> 20) + " MiB and was stopped";
}

}  // namespace

Kernel::Kernel(Lang lang, std::string interpreter, std::string shimPath)
    : lang(lang), interpreter(std::move(interpreter)), shimPath(std::move(shimPath)) {}

Kernel::~Kernel() { stop(); }

bool Kernel::startFailed(const std::string& message, std::string* err) {
  stop();
  startError = message;
  *err = message;
  return false;
}

bool Kernel::start(std::string* err) {
  if (running() && greeted_) return true;
  if (!running() && !launch(err)) return false;
  return greet(kGreetingTimeoutMs, err) == Greeting::Ready;
}

bool Kernel::launch(std::string* err) {
  greeted_ = false;
  const std::string name = langName(lang);
  bool readable = false;
  readTextFile(shimPath, &readable);
  if (!readable) return startFailed("cannot find the " + name + " kernel shim at " + shimPath, err);

  int i = int(lang);
  const char* shimArgument = i >= 0 && i < kLangCount ? kShimArgument[i] : "";
  std::string platformError, tried = "'" + interpreter + "'";
  usedInterpreter = interpreter;
  Process::Start started = process_.start({interpreter, shimArgument, shimPath}, &platformError);
  if (started == Process::Start::NotCreated && !fallback.empty()) {
    usedInterpreter = fallback;
    tried += ", then '" + fallback + "'";
    started = process_.start({fallback, shimArgument, shimPath}, &platformError);
  }
  switch (started) {
    case Process::Start::Ok: break;
    case Process::Start::NotCreated:
      return startFailed(name + " would not start: " + platformError + " (tried " + tried + ")", err);
    case Process::Start::NoPipes: return startFailed(name + ": no pipe to the child process", err);
  }
  pending_.clear();
  scanned_ = 0;
  errors_.clear();
  stray_.clear();
  launchedAt_ = tickMs();

  bool timedOut = false;
  if (!writeLine(kHelloLine, kGreetingTimeoutMs, &timedOut)) {
    return startFailed(name + ": could not write to the child", err);
  }
  return true;
}

Kernel::Greeting Kernel::greet(int waitMs, std::string* err) {
  if (greeted_) return Greeting::Ready;
  if (!running()) {
    *err = startError.empty() ? "kernel is not running" : startError;
    return Greeting::Failed;
  }
  const std::string name = langName(lang);
  uint64_t spent = tickMs() - launchedAt_;
  int left = spent >= uint64_t(kGreetingTimeoutMs) ? 0 : int(uint64_t(kGreetingTimeoutMs) - spent);
  KernelResult hello;
  std::string decodeError;
  const Wait wait = awaitAnswer(0, std::min(waitMs, left), &hello, &decodeError, &stray_);
  if (wait == Wait::TimedOut && tickMs() - launchedAt_ < uint64_t(kGreetingTimeoutMs)) return Greeting::Waiting;
  std::string stray;
  stray.swap(stray_);
  bool ok = false;
  if (wait == Wait::Malformed) {
    startFailed(name + ": " + decodeError, err);
  } else if (wait == Wait::TooLong) {
    startFailed(tooLongMessage(lang), err);
  } else if (wait != Wait::Answer) {
    std::string what = name + (wait == Wait::TimedOut ? " did not answer in time" : " exited before answering");
    startFailed(withErrors(withStray(what, stray), drainErrors()), err);
  } else if (!hello.ok) {
    startFailed(name + ": " + hello.error, err);
  } else {
    ok = true;
  }
  if (!ok) return Greeting::Failed;
  banner = hello.output.empty() ? name : hello.output;
  startError.clear();
  greeted_ = true;
  return Greeting::Ready;
}

bool Kernel::pullOutput(Process::Io* status) {
  char buffer[8192];
  bool any = false;
  while (pending_.size() <= kMaxLineBytes) {
    size_t n = process_.read(buffer, sizeof buffer, status);
    if (n == 0) break;
    pending_.append(buffer, n);
    any = true;
  }
  if (any) *status = Process::Io::Ready;
  return *status != Process::Io::Closed;
}

void Kernel::pullErrors() {
  char buffer[4096];
  Process::Io status;
  size_t n;
  while ((n = process_.readErrors(buffer, sizeof buffer, &status)) > 0) {
    if (errors_.size() < kErrorBytes) errors_.append(buffer, std::min(n, kErrorBytes - errors_.size()));
  }
}

bool Kernel::writeLine(const std::string& line, int timeoutMs, bool* timedOut) {
  *timedOut = false;
  if (!running()) return false;
  std::string data = line + "\n";
  size_t done = 0;
  uint64_t start = tickMs();
  while (done < data.size()) {
    Process::Io status;
    size_t n = process_.write(data.data() + done, data.size() - done, &status);
    done += n;
    if (n > 0) continue;
    if (status != Process::Io::NotReady) return false;
    if (tickMs() - start >= uint64_t(timeoutMs)) {
      *timedOut = true;
      return false;
    }
    // A child that answers while still reading must not stall on a full
    // output pipe, so take what it wrote.
    Process::Io outStatus;
    pullOutput(&outStatus);
    sleepMs(1);
  }
  process_.flush();
  return true;
}

bool Kernel::readLine(std::string* line, int timeoutMs, bool* timedOut, bool* tooLong) {
  *timedOut = false;
  *tooLong = false;
  if (!running()) return false;
  uint64_t start = tickMs();
  size_t newline;
  while ((newline = pending_.find('\n', scanned_)) == std::string::npos) {
    scanned_ = pending_.size();
    if (pending_.size() > kMaxLineBytes) {
      *tooLong = true;
      return false;
    }
    Process::Io status;
    size_t before = pending_.size();
    if (!pullOutput(&status) && pending_.size() == before) return false;
    if (pending_.size() > before) continue;
    if (tickMs() - start >= uint64_t(timeoutMs)) {
      *timedOut = true;
      return false;
    }
    pullErrors();
    sleepMs(1);
  }
  line->assign(pending_, 0, newline);
  pending_.erase(0, newline + 1);
  scanned_ = 0;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::string Kernel::drainErrors() {
  if (!running() || !process_.hasErrorStream()) return "";
  std::string gathered;
  gathered.swap(errors_);
  uint64_t start = tickMs();
  char buffer[4096];
  while (gathered.size() < kErrorBytes && tickMs() - start < 250) {
    Process::Io status;
    size_t n = process_.readErrors(buffer, std::min(sizeof buffer, kErrorBytes - gathered.size()), &status);
    if (n > 0) {
      gathered.append(buffer, n);
      continue;
    }
    if (status != Process::Io::NotReady) break;
    sleepMs(5);
  }
  return foldSpace(gathered);
}

void Kernel::stop() {
  greeted_ = false;
  if (!running()) return;
  bool timedOut = false;
  writeLine(kByeLine, kByeTimeoutMs, &timedOut);
  process_.end(kStopGraceMs);
  pending_.clear();
  scanned_ = 0;
  errors_.clear();
}

bool Kernel::send(const std::string& code, const std::vector<Binding>& bindings, int timeoutMs,
                  const std::string& plotPath, int plotWidth, int plotHeight, bool plotLight, int* id,
                  KernelResult* failed) {
  *failed = KernelResult();
  if (!running()) {
    failed->error = startError.empty() ? "kernel is not running" : startError;
    return false;
  }
  pullErrors();  // what earlier requests left there is not this one's to report
  errors_.clear();
  stray_.clear();
  *id = nextId++;
  std::string request = encodeRequest(*id, code, bindings, plotPath, plotWidth, plotHeight, plotLight);
  bool timedOut = false;
  if (writeLine(request, timeoutMs, &timedOut)) return true;
  const std::string name = langName(lang);
  failed->error = timedOut ? name + " did not read its input within " + std::to_string(timeoutMs / 1000) +
                                 "s and was stopped (raise kernel_timeout, or check the expression "
                                 "for something unbounded)"
                           : name + " stopped listening; it will be restarted";
  stop();
  return false;
}

KernelResult Kernel::conclude(Wait wait, KernelResult result, const std::string& err, std::string stray,
                              int timeoutMs) {
  if (wait == Wait::Answer) {
    result.output = stray + result.output;
    return result;
  }
  const std::string name = langName(lang);
  result = KernelResult();
  result.output = std::move(stray);
  switch (wait) {
    case Wait::Answer: break;
    case Wait::Malformed: result.error = err; break;
    case Wait::TooLong: result.error = tooLongMessage(lang); break;
    case Wait::TimedOut:
      result.error = name + " did not finish within " + std::to_string(timeoutMs / 1000) +
                     "s and was stopped (raise kernel_timeout, or check the expression "
                     "for something unbounded)";
      break;
    case Wait::Closed: result.error = withErrors(name + " exited unexpectedly", drainErrors()); break;
  }
  stop();
  return result;
}

KernelResult Kernel::eval(const std::string& code, const std::vector<Binding>& bindings, int timeoutMs,
                          const std::string& plotPath, int plotWidth, int plotHeight, bool plotLight) {
  KernelResult result;
  int id = 0;
  if (!send(code, bindings, timeoutMs, plotPath, plotWidth, plotHeight, plotLight, &id, &result))
    return result;
  std::string err, stray;
  const Wait wait = awaitAnswer(id, timeoutMs, &result, &err, &stray);
  return conclude(wait, std::move(result), err, std::move(stray), timeoutMs);
}

bool Kernel::poll(int id, int timeoutMs, uint64_t sentAt, KernelResult* out) {
  std::string err;
  KernelResult result;
  Wait wait = awaitAnswer(id, 0, &result, &err, &stray_);
  if (wait == Wait::TimedOut && tickMs() - sentAt < uint64_t(timeoutMs)) return false;
  *out = conclude(wait, std::move(result), err, std::move(stray_), timeoutMs);
  stray_.clear();
  return true;
}

bool Kernel::interrupt() { return process_.interrupt(); }

Kernel::Wait Kernel::awaitAnswer(int id, int timeoutMs, KernelResult* result, std::string* err,
                                 std::string* stray) {
  const uint64_t start = tickMs();
  for (;;) {
    uint64_t spent = tickMs() - start;
    int left = spent >= uint64_t(timeoutMs) ? 0 : int(uint64_t(timeoutMs) - spent);
    std::string line;
    bool timedOut = false, tooLong = false;
    if (!readLine(&line, left, &timedOut, &tooLong))
      return tooLong ? Wait::TooLong : timedOut ? Wait::TimedOut : Wait::Closed;
    bool isStray = false;
    KernelResult decoded;
    if (decodeAnswer(line, id, &decoded, err, &isStray)) {
      *result = std::move(decoded);
      return Wait::Answer;
    }
    if (!isStray) return Wait::Malformed;
    keepStray(line, stray);
  }
}

}  // namespace quern
