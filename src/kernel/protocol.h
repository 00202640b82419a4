// The line protocol spoken with a kernel: languages, the blocks bound to
// variables, the request line, its hash, and the decoded answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/value.h"

namespace quern {

// The number takes part in the request hash.
enum class Lang { R = 0, Python = 1, Julia = 2 };

constexpr int kLangCount = 3;

const char* langName(Lang lang);  // "R", "Python", "Julia"; "?" otherwise
const char* langFunc(Lang lang);  // "R", "PY", "JULIA"; "?" otherwise
// Accepts R, PY, PYTHON, JL, JULIA in any ASCII letter case.
bool parseLang(const std::string& text, Lang* out);

// One block of cells bound to a variable name in the kernel.
struct Binding {
  std::string name;
  int rows = 0, cols = 0;
  std::vector<Value> cells;  // rows x cols, row-major
  bool header = false;       // the first row holds column names
};

// One decoded answer of a kernel.
struct KernelResult {
  bool ok = false;
  int rows = 0, cols = 0;
  std::vector<Value> cells;  // rows x cols, row-major
  std::vector<std::string> names;
  std::string error;
  std::string output;  // printed text, or the greeting's banner
  std::string plotPath;
  int plotWidth = 0, plotHeight = 0;
  bool visible = true;
};

// The greeting sent right after a start, and the farewell sent before a stop.
extern const char kHelloLine[];
extern const char kByeLine[];

// The eval request line, without its line feed. An empty plotPath sends no
// "plot" field, so the kernel draws nothing.
std::string encodeRequest(int id, const std::string& code, const std::vector<Binding>& bindings,
                          const std::string& plotPath, int plotWidth, int plotHeight,
                          bool plotLight);

// 64-bit FNV-1a over the language number (4 bytes, little-endian) and text.
uint64_t hashRequest(Lang lang, const std::string& text);

// The largest block an answer may describe, rows times columns.
constexpr size_t kMaxResultCells = size_t(1) << 22;

// True when the line was understood, whatever its "ok" says.
bool decodeResponse(const std::string& line, KernelResult* out, std::string* err);

// The same for the answer to request id. A line that is not that answer (not
// a JSON object, or without an "id" equal to id) sets *stray and returns
// false: it is printed output of the kernel or of a program its code ran,
// never an answer. Without *stray, false means a malformed answer.
bool decodeAnswer(const std::string& line, int id, KernelResult* out, std::string* err, bool* stray);

}  // namespace quern
