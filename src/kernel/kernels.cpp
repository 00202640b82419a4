// The registry: start on demand, remember failed starts, memoise by hash.
#include "kernel/kernels.h"

#include <cstdio>

#include "platform/directory.h"

namespace quern {

namespace {

constexpr size_t kMemoLimit = 4096;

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

std::string joinPath(const std::string& dir, const std::string& file) {
  if (dir.empty() || endsInSeparator(dir)) return dir + file;
  return dir + "/" + file;
}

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

Kernel* Kernels::get(Lang lang, std::string* err) {
  std::unique_ptr<Kernel>* k = slot(lang);
  if (!k) {
    *err = "there is no such kernel";
    return nullptr;
  }
  if (*k && (*k)->running()) return k->get();
  std::string& failure = failures_[size_t(lang)];
  if (*k) {
    k->reset();
  } else if (!failure.empty()) {
    *err = failure;
    return nullptr;
  }
  auto kernel = std::make_unique<Kernel>(lang, interpreterOf(lang),
                                         joinPath(kernelDir, kShimFiles[size_t(lang)]));
  kernel->fallback = fallbackFor(lang, kernel->interpreter);
  if (!kernel->start(err)) {
    failure = *err;
    return nullptr;
  }
  *k = std::move(kernel);
  return k->get();
}

KernelResult Kernels::eval(Lang lang, const std::string& code, const std::vector<Binding>& bindings) {
  uint64_t key = hashRequest(lang, encodeRequest(0, code, bindings, "", plotWidth, plotHeight, plotLight));
  auto hit = memo_.find(key);
  if (hit != memo_.end()) {
    ++memoHits;
    return hit->second;
  }
  std::string plotPath = plotDir.empty() ? "" : joinPath(plotDir, plotFileName(key));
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

KernelResult Kernels::evalRaw(Lang lang, const std::string& code) {
  KernelResult result;
  Kernel* kernel = get(lang, &result.error);
  if (!kernel) return result;
  ++calls;
  return kernel->eval(code, {}, timeoutMs, "", plotWidth, plotHeight, false);
}

std::string Kernels::status(Lang lang) const {
  if (!validLang(lang)) return "?";
  const std::unique_ptr<Kernel>& k = kernels_[size_t(lang)];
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

bool Kernels::available(Lang lang) const {
  return started(lang) || (validLang(lang) && failures_[size_t(lang)].empty());
}

void Kernels::restart(Lang lang) {
  std::unique_ptr<Kernel>* k = slot(lang);
  if (!k) return;
  k->reset();
  failures_[size_t(lang)].clear();
  memo_.clear();
}

void Kernels::stopAll() {
  for (auto& k : kernels_) k.reset();
}

void Kernels::usePlotFolder(const std::string& parent, const std::string& session) {
  SessionFolder::sweep(parent);
  removeMatchingFiles(parent, "*.png");
  plotDir = plotFolder_.claim(parent, session) ? plotFolder_.path() : parent;
}

}  // namespace quern
