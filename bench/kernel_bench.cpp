// Kernel traffic: a trivial evaluation on a warm kernel, a 100,000-cell block
// encoded and sent, and a 100,000-cell answer decoded.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "kernel/kernels.h"
#include "json/json.h"
#include "kernel/protocol.h"

namespace quern {
namespace {

// One registry, allocated once and never freed, shared by every kernel benchmark, so a kernel
// started by one benchmark can still be running for the next. Its kernel directory is the
// "kernels" folder beside the executable.
Kernels& registry() {
  static Kernels* kernels = [] {
    auto* k = new Kernels();
    k->kernelDir = (std::filesystem::path(QUERN_EXE).parent_path() / "kernels").string();
    k->pythonPath = "/usr/bin/python3";
    return k;
  }();
  return *kernels;
}

// A 1000 by 100 block of 100,000 numbers. Adding 1/3 gives each value a long fraction; i = 1, for
// example, gives 0.5833…
Binding bigBlock() {
  Binding b;
  b.name = "x";
  b.rows = 1000;
  b.cols = 100;
  for (int i = 0; i < b.rows * b.cols; ++i) b.cells.push_back(Value::number(i * 0.25 + 1.0 / 3));
  return b;
}

// Builds one response line of 1000 rows of 100 numbers each, written as r*100 + c + 0.125, so row
// 2, column 3 holds 203.125. Every row but the first is preceded by a comma.
std::string bigAnswer() {
  std::string line = "{\"id\":1,\"ok\":true,\"cells\":[";
  for (int r = 0; r < 1000; ++r) {
    line += r ? ",[" : "[";
    for (int c = 0; c < 100; ++c) {
      if (c) line += ',';
      json::writeNumber(r * 100 + c + 0.125, &line);
    }
    line += ']';
  }
  return line + "]}";
}

void roundTrip(benchmark::State& state, Lang lang) {
  Kernels& kernels = registry();
  // This first evaluation happens outside the timing loop, so the cost of starting the kernel is
  // never measured; a failed answer skips the benchmark.
  if (!kernels.evalRaw(lang, "1").ok) {
    state.SkipWithError("the kernel did not start");
    return;
  }
  for (auto _ : state) {
    KernelResult r = kernels.evalRaw(lang, "1 + 1");
    benchmark::DoNotOptimize(r);
  }
}

void sendBlock(benchmark::State& state, Lang lang, const char* code) {
  std::string err;
  // get returns null on failure and fills err, which becomes the skip message.
  Kernel* kernel = registry().get(lang, &err);
  if (!kernel) {
    state.SkipWithError(err.c_str());
    return;
  }
  std::vector<Binding> bind = {bigBlock()};
  for (auto _ : state) {
    // Each iteration sends the whole 100,000-cell block again, and the code only reports its size.
    KernelResult r = kernel->eval(code, bind, 60000, "", 720, 460, false);
    if (!r.ok) state.SkipWithError(r.error.c_str());
  }
}

void BM_RoundTripR(benchmark::State& state) { roundTrip(state, Lang::R); }
void BM_RoundTripPython(benchmark::State& state) { roundTrip(state, Lang::Python); }
void BM_SendBlock100kR(benchmark::State& state) { sendBlock(state, Lang::R, "length(x)"); }
void BM_SendBlock100kPython(benchmark::State& state) { sendBlock(state, Lang::Python, "x.size"); }

void BM_EncodeBlock100k(benchmark::State& state) {
  std::vector<Binding> bind = {bigBlock()};
  size_t bytes = 0;
  for (auto _ : state) {
    std::string line = encodeRequest(1, "mean(x)", bind, "", 720, 460, false);
    bytes = line.size();
    benchmark::DoNotOptimize(line);
  }
  // Every iteration encodes the same request, so the length from the last one stands for all of
  // them.
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_DecodeAnswer100k(benchmark::State& state) {
  std::string line = bigAnswer();
  for (auto _ : state) {
    KernelResult r;
    std::string err;
    if (!decodeResponse(line, &r, &err)) state.SkipWithError(err.c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * line.size()));
}

BENCHMARK(BM_RoundTripR)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripPython)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeBlock100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendBlock100kR)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendBlock100kPython)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAnswer100k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quern
