// The registry: start on demand, remember failed starts, memoise by hash.
#include "kernel/kernels.h"

#include <algorithm>
#include <cstdio>

#include "platform/directory.h"

namespace quern {

namespace {

// Both memo_ and answers_ are emptied whole, not trimmed, when they already hold more than this
// many entries before an insert, so either can briefly hold one entry over the limit.
constexpr size_t kMemoLimit = 4096;

// Indexed by int(lang), so the order must follow Lang's values; each name is joined onto kernelDir
// to give the shim path a new Kernel runs.
const char* const kShimFiles[kLangCount] = {"quern_kernel.R", "quern_kernel.py", "quern_kernel.jl"};

// A default interpreter name that some systems lack, and the one to try in
// its stead: Debian has python3 but no python. R's Rscript has no stand-in.
struct Fallback {
  Lang lang;
  const char* name;
  const char* instead;
};
const Fallback kFallbacks[] = {{Lang::Python, kDefaultPython, "python3"}};

std::string fallbackFor(Lang lang, const std::string& interpreter) {
  for (const Fallback& f : kFallbacks)
    if (f.lang == lang && interpreter == f.name) return f.instead;
  return "";
}

bool validLang(Lang lang) { return int(lang) >= 0 && int(lang) < kLangCount; }

bool endsInSeparator(const std::string& dir) {
  return !dir.empty() && (dir.back() == '/' || dir.back() == '\\');
}

// An empty dir gives the bare file name, and a dir ending in either separator is not given a
// second one: "shims" and "shims/" both give "shims/quern_kernel.R".
std::string joinPath(const std::string& dir, const std::string& file) {
  if (dir.empty() || endsInSeparator(dir)) return dir + file;
  return dir + "/" + file;
}

// Sixteen zero-padded hex digits, so key 255 gives "00000000000000ff.png"; the name is 20
// characters and fits the 32-byte buffer with its terminator.
std::string plotFileName(uint64_t key) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.png", static_cast<unsigned long long>(key));
  return name;
}

}  // namespace

Kernels::Kernels() = default;

Kernels::~Kernels() { stopAll(); }

std::unique_ptr<Kernel>* Kernels::slot(Lang lang) {
  return validLang(lang) ? &kernels_[size_t(lang)] : nullptr;
}

const std::string& Kernels::interpreterOf(Lang lang) const {
  if (lang == Lang::Python) return pythonPath;
  if (lang == Lang::Julia) return juliaPath;
  return rPath;
}

Kernel* Kernels::get(Lang lang, std::string* err) { return getWithoutWaiting(lang, err, nullptr); }

// Encodes with id 0 and no plot path, so the key depends only on language, code, bindings and the
// plot size and shade; changing plotWidth makes every formula a new request.
uint64_t Kernels::requestKey(Lang lang, const std::string& code, const std::vector<Binding>& bindings) const {
  return hashRequest(lang, encodeRequest(0, code, bindings, "", plotWidth, plotHeight, plotLight));
}

std::string Kernels::plotPathFor(uint64_t key) const {
  return plotDir.empty() ? "" : joinPath(plotDir, plotFileName(key));
}

// The memo is checked before any kernel is started, and only ok results are stored, so a failed
// request is evaluated again next time; the plot file is named from the same key, so a repeated
// request reuses its file.
KernelResult Kernels::eval(Lang lang, const std::string& code, const std::vector<Binding>& bindings) {
  uint64_t key = requestKey(lang, code, bindings);
  auto hit = memo_.find(key);
  if (hit != memo_.end()) {
    ++memoHits;
    return hit->second;
  }
  std::string plotPath = plotPathFor(key);
  KernelResult result;
  Kernel* kernel = get(lang, &result.error);
  if (!kernel) return result;
  ++calls;
  result = kernel->eval(code, bindings, timeoutMs, plotPath, plotWidth, plotHeight, plotLight);
  if (result.ok) {
    if (memo_.size() > kMemoLimit) memo_.clear();
    memo_.emplace(key, result);
  }
  return result;
}

// Finished answers come first so a failure just delivered is handed back once rather than queued
// again, then the memo, then the queue, where a key already waiting is not added twice.
bool Kernels::ask(Lang lang, const std::string& code, const std::vector<Binding>& bindings, KernelResult* out,
                  uint64_t* key) {
  *key = requestKey(lang, code, bindings);
  // An answer just come is the one asked for, not a memo hit.
  auto done = answers_.find(*key);
  if (done != answers_.end()) {
    *out = done->second;
    return true;
  }
  auto hit = memo_.find(*key);
  if (hit != memo_.end()) {
    ++memoHits;
    *out = hit->second;
    return true;
  }
  for (const Request& r : requests_)
    if (r.key == *key) return false;
  Request r;
  r.key = *key;
  r.lang = lang;
  r.code = code;
  r.bindings = bindings;
  r.plotPath = plotPathFor(*key);
  requests_.push_back(std::move(r));
  return false;
}

uint64_t Kernels::askRaw(Lang lang, const std::string& code) {
  Request r;
  // Counted keys, apart from the hashes of formula requests by their top bit
  // (a clash would take 2^63 lines).
  r.key = (uint64_t(1) << 63) | ++rawCount_;
  r.lang = lang;
  r.code = code;
  r.raw = true;
  requests_.push_back(std::move(r));
  return requests_.back().key;
}

// The answer is moved out and erased, so a second call for the same key returns false.
bool Kernels::takeAnswer(uint64_t key, KernelResult* out) {
  auto it = answers_.find(key);
  if (it == answers_.end()) return false;
  *out = std::move(it->second);
  answers_.erase(it);
  return true;
}

// Raw keys and failures reach answers_ but never the memo.
void Kernels::deliver(uint64_t key, KernelResult result) {
  if (result.ok && !(key >> 63)) {
    if (memo_.size() > kMemoLimit) memo_.clear();
    memo_.emplace(key, result);
  }
  if (answers_.size() > kMemoLimit) answers_.clear();
  answers_[key] = std::move(result);
}

// With starting null this waits for the kernel to greet; otherwise a kernel
// still starting gives null with *starting set, and is asked again later.
Kernel* Kernels::getWithoutWaiting(Lang lang, std::string* err, bool* starting) {
  const bool wait = starting == nullptr;
  if (!wait) *starting = false;
  std::unique_ptr<Kernel>* k = slot(lang);
  if (!k) {
    *err = "there is no such kernel";
    return nullptr;
  }
  std::string& failure = failures_[size_t(lang)];
  // For a running kernel, waiting mode lets start() finish a greeting begun by launch, while
  // non-waiting mode looks once with greet(0). Any failure is remembered in failures_ and the slot
  // emptied, so later calls return that message without trying again until restart().
  if (*k && (*k)->running()) {
    if (wait) {
      if ((*k)->greeted() || (*k)->start(err)) return k->get();  // a launch in the background is finished here
    } else {
      switch ((*k)->greet(0, err)) {
        case Kernel::Greeting::Ready: return k->get();
        case Kernel::Greeting::Waiting: *starting = true; return nullptr;
        case Kernel::Greeting::Failed: break;
      }
    }
    failure = *err;
    k->reset();
    return nullptr;
  }
  // A kernel object whose process has ended is dropped and started afresh; only an empty slot
  // consults the remembered failure.
  if (*k) {
    k->reset();
  } else if (!failure.empty()) {
    *err = failure;
    return nullptr;
  }
  auto kernel = std::make_unique<Kernel>(lang, interpreterOf(lang),
                                         joinPath(kernelDir, kShimFiles[size_t(lang)]));
  kernel->fallback = fallbackFor(lang, kernel->interpreter);
  // start blocks until the greeting answers; launch only sends it, so the caller gets null with
  // *starting set and greets again on a later call.
  if (!(wait ? kernel->start(err) : kernel->launch(err))) {
    failure = *err;
    return nullptr;
  }
  *k = std::move(kernel);
  if (wait) return k->get();
  *starting = true;
  return nullptr;
}

bool Kernels::advance(Request& r, bool kernelFree, KernelResult* out) {
  std::unique_ptr<Kernel>* k = slot(r.lang);
  // sentAt 0 means still queued. A kernel that cannot start finishes the request with out->error
  // filled, while one still greeting returns false so the request is tried again next round.
  if (r.sentAt == 0) {
    if (!kernelFree) return false;
    bool starting = false;
    Kernel* kernel = getWithoutWaiting(r.lang, &out->error, &starting);
    if (!kernel) return !starting;
    ++calls;
    bool sent = r.raw ? kernel->send(r.code, {}, timeoutMs, "", plotWidth, plotHeight, false, &r.id, out)
                      : kernel->send(r.code, r.bindings, timeoutMs, r.plotPath, plotWidth, plotHeight,
                                     plotLight, &r.id, out);
    if (!sent) return true;
    // Clamped to 1 because 0 means unsent, and tickMs could read 0.
    r.sentAt = std::max<uint64_t>(tickMs(), 1);
    return false;
  }
  // The kernel went away under a sent request, through restart() or a stop that ended it;
  // stoppedAt picks which message the request finishes with.
  if (!k || !*k || !(*k)->running()) {
    *out = KernelResult();
    out->error = r.stoppedAt ? "stopped" : std::string(langName(r.lang)) + " was restarted";
    return true;
  }
  if ((*k)->poll(r.id, timeoutMs, r.sentAt, out)) {
    // After an interrupt, the error the shim answers with is reported as "stopped".
    if (r.stoppedAt && !out->ok) {
      *out = KernelResult();
      out->error = "stopped";
    }
    return true;
  }
  // The interrupt went unanswered for kStopWaitMs, so the process is ended.
  if (r.stoppedAt && tickMs() - r.stoppedAt >= uint64_t(kStopWaitMs)) {
    (*k)->stop();  // deaf to the interrupt: the next use starts it afresh
    *out = KernelResult();
    out->error = "stopped";
    return true;
  }
  return false;
}

std::vector<uint64_t> Kernels::poll() {
  std::vector<uint64_t> finished;
  // Keys finished through finish() since the last call are reported first.
  finished.swap(unreported_);
  std::array<bool, kLangCount> busyLang{};  // a request of the language runs or ran this round
  for (size_t i = 0; i < requests_.size();) {
    Request& r = requests_[i];
    // An invalid language only borrows slot 0 here; advance then finishes it with "there is no
    // such kernel".
    size_t lang = validLang(r.lang) ? size_t(r.lang) : 0;
    bool wasSent = r.sentAt != 0;
    KernelResult result;
    // One request per language is in flight: a queued request behind a sent one of the same
    // language is skipped. When a request finishes, busyLang is left unset, so with R requests [A
    // sent, B queued], A finishing lets B be sent in the same round.
    if (!(busyLang[lang] && !wasSent) && advance(r, !busyLang[lang], &result)) {
      uint64_t key = r.key;
      requests_.erase(requests_.begin() + std::ptrdiff_t(i));
      deliver(key, std::move(result));
      finished.push_back(key);
      // The language is free again: its next request may go out this round.
      continue;
    }
    // Busy if the request was already running or has just been sent.
    busyLang[lang] = busyLang[lang] || r.sentAt != 0 || wasSent;
    ++i;
  }
  return finished;
}

std::vector<uint64_t> Kernels::waitIdle() {
  std::vector<uint64_t> finished;
  while (busy()) {
    std::vector<uint64_t> some = poll();
    finished.insert(finished.end(), some.begin(), some.end());
    // Sleeps only after a round in which nothing finished.
    if (some.empty()) sleepMs(1);
  }
  return finished;
}

// Since each language runs one request at a time, the first sent one found is the one running.
uint64_t Kernels::runningSince(Lang lang) const {
  for (const Request& r : requests_)
    if (r.lang == lang && r.sentAt != 0) return r.sentAt;
  return 0;
}

// Only the first request with the key is erased; the key is kept for the next poll or
// takeFinished.
void Kernels::finish(uint64_t key, KernelResult result) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it)
    if (it->key == key) {
      requests_.erase(it);
      break;
    }
  deliver(key, std::move(result));
  unreported_.push_back(key);
}

std::vector<uint64_t> Kernels::takeFinished() {
  std::vector<uint64_t> keys;
  keys.swap(unreported_);
  return keys;
}

// Queued requests finish at once, and finish erases them, so i is not advanced. Running ones get
// stoppedAt; when no interrupt can be sent it is backdated by kStopWaitMs so the next poll ends
// the kernel. A request already stopped keeps its first stoppedAt but is counted again.
int Kernels::stopRequests() {
  int stopped = 0;
  uint64_t now = std::max<uint64_t>(tickMs(), 1);
  for (size_t i = 0; i < requests_.size();) {
    Request& r = requests_[i];
    ++stopped;
    if (r.sentAt == 0) {
      KernelResult result;
      result.error = "stopped";
      finish(r.key, std::move(result));
      continue;
    }
    if (r.stoppedAt == 0) {
      r.stoppedAt = now;
      std::unique_ptr<Kernel>* k = slot(r.lang);
      if (k && *k && !(*k)->interrupt()) r.stoppedAt = now - kStopWaitMs;  // ended at the next poll
    }
    ++i;
  }
  return stopped;
}

KernelResult Kernels::evalRaw(Lang lang, const std::string& code) {
  KernelResult result;
  Kernel* kernel = get(lang, &result.error);
  if (!kernel) return result;
  ++calls;
  return kernel->eval(code, {}, timeoutMs, "", plotWidth, plotHeight, false);
}

// In order: greeting still pending, running with its banner and any fallback used, the remembered
// failure, or never started.
std::string Kernels::status(Lang lang) const {
  if (!validLang(lang)) return "?";
  const std::unique_ptr<Kernel>& k = kernels_[size_t(lang)];
  if (k && k->running() && !k->greeted()) return std::string(langName(lang)) + "  starting";
  if (k && k->running()) {
    std::string line = std::string(langName(lang)) + "  " + k->banner;
    if (k->usedInterpreter != k->interpreter)
      line += " -- started as " + k->usedInterpreter + ", there is no " + k->interpreter;
    return line;
  }
  if (!failures_[size_t(lang)].empty()) return failures_[size_t(lang)];
  return std::string(langName(lang)) + "  not started";
}

bool Kernels::started(Lang lang) const {
  return validLang(lang) && kernels_[size_t(lang)] && kernels_[size_t(lang)]->running();
}

// A language that has not failed counts as available even before it is first started.
bool Kernels::available(Lang lang) const {
  return started(lang) || (validLang(lang) && failures_[size_t(lang)].empty());
}

// Resetting the slot destroys the Kernel, which stops its process; a sent request of this language
// then finishes with "was restarted" on its next poll.
void Kernels::restart(Lang lang) {
  std::unique_ptr<Kernel>* k = slot(lang);
  if (!k) return;
  k->reset();
  failures_[size_t(lang)].clear();
  invalidate();
}

void Kernels::invalidate() {
  memo_.clear();
  answers_.clear();
}

void Kernels::stopAll() {
  for (auto& k : kernels_) k.reset();
}

// Removes the folders of departed runs and loose PNGs lying directly in parent before claiming;
// when the claim fails, plots go straight into parent.
void Kernels::usePlotFolder(const std::string& parent, const std::string& session, bool keepAtEnd) {
  SessionFolder::sweep(parent);
  removeMatchingFiles(parent, "*.png");
  plotDir = plotFolder_.claim(parent, session, keepAtEnd) ? plotFolder_.path() : parent;
}

}  // namespace quern
