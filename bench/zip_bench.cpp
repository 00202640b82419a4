// Inflate against zlib on the same stream, and writing a 100 MB archive.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "zip/archive.h"
#include "zip/inflate.h"

namespace {

// 50 MB of worksheet-like text: tags, words and numbers.
const std::string& mixedData() {
  // Built once on first use with the fixed seed 42, so every benchmark sees the same bytes. Each
  // step appends either a signed number, sometimes with a fractional part, or one of the ten
  // fragments. The final resize trims the overshoot past 50 << 20 bytes.
  static const std::string data = [] {
    std::mt19937 rng(42);
    static const char* words[] = {"<c r=\"B", "\" s=\"1\"><v>", "</v></c>", "<row r=\"", "\">",
                                  "</row>\n", "total", "mean of", " the ", "value"};
    std::string s;
    s.reserve(50 << 20);
    while (s.size() < (50u << 20)) {
      if (rng() % 2) {
        s += std::to_string(int(rng() % 2000000) - 1000000);
        if (rng() % 2) s += "." + std::to_string(rng() % 100000);
      } else {
        s += words[rng() % 10];
      }
    }
    s.resize(50u << 20);
    return s;
  }();
  return data;
}

const std::string& deflated() {
  // Raw deflate at level 6 (window bits -15, so no zlib header) into a buffer sized by
  // deflateBound, so a single Z_FINISH call takes all the input. The buffer is then cut to
  // total_out.
  static const std::string stream = [] {
    const std::string& data = mixedData();
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
  }();
  return stream;
}

void BM_InflateQuern(benchmark::State& state) {
  const std::string& stream = deflated();
  for (auto _ : state) {
    std::string out, message;
    // The third argument is the known uncompressed size, the same figure the zlib benchmark sizes
    // its output to.
    if (!quern::zip::inflate(stream.data(), stream.size(), mixedData().size(), &out, &message))
      state.SkipWithError(message.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mixedData().size()));
}
BENCHMARK(BM_InflateQuern)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib into an output of the known size, as a zip reader would use it.
void BM_InflateZlib(benchmark::State& state) {
  const std::string& stream = deflated();
  for (auto _ : state) {
    // The output is allocated inside the loop, so its cost is timed. Because there is room for all
    // of the output, any result from Z_FINISH other than Z_STREAM_END is a failure.
    std::string out(mixedData().size(), '\0');
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    s.avail_in = uInt(stream.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib failed");
    inflateEnd(&s);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mixedData().size()));
}
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 MB in ten members, stored.
void BM_ZipWrite100MB(benchmark::State& state) {
  quern::zip::Entries entries;
  for (int i = 0; i < 10; i++)
    entries.push_back({"xl/part" + std::to_string(i) + ".xml", mixedData().substr(i * (5 << 20), 10 << 20)});
  std::string path = (std::filesystem::temp_directory_path() / "quern-bench.zip").string();
  for (auto _ : state) {
    std::string message;
    if (!quern::zip::write(path, entries, &message)) state.SkipWithError(message.c_str());
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * (100 << 20));
}
BENCHMARK(BM_ZipWrite100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
