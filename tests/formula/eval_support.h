// Helpers shared by the evaluator tests: sheets from a list of inputs, and
// values written as short tagged strings so expectations read as tables.
#pragma once

#include <charconv>
#include <initializer_list>
#include <string>
#include <utility>

#include "formula/eval.h"
#include "sheet/sheet.h"

namespace quern {

inline Ref at(const char* name) {
  Ref r;
  parseRef(name, &r);
  return r;
}

inline void fill(Sheet* sheet, std::initializer_list<std::pair<const char*, const char*>> inputs) {
  for (const auto& [name, input] : inputs) sheet->setInput(at(name), input);
}

// "n:2.5" (shortest exact form), "t:abc", "b:TRUE", "e:#DIV/0!", "empty".
inline std::string tagged(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Empty: return "empty";
    case Value::Kind::Number: {
      char buf[64];
      auto res = std::to_chars(buf, buf + sizeof buf, v.num);
      return "n:" + std::string(buf, res.ptr);
    }
    case Value::Kind::Text: return "t:" + v.text;
    case Value::Kind::Boolean: return v.num != 0 ? "b:TRUE" : "b:FALSE";
    case Value::Kind::Error: return "e:" + v.text;
  }
  return "?";
}

// Evaluates text as the formula of cell `in` (or of no cell) on sheet.
inline Value evalIn(const Sheet* sheet, const std::string& text, const char* in = nullptr,
                    EvalContext* out = nullptr) {
  Formula f;
  std::string error;
  f.parse(text, &error);
  EvalContext local;
  EvalContext& ctx = out ? *out : local;
  ctx.sheet = sheet;
  if (in) ctx.cell = at(in);
  return f.eval(ctx);
}

}  // namespace quern
