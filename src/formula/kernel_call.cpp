#include "formula/kernel_call.h"

#include <iterator>
#include <string>
#include <vector>

#include "kernel/kernels.h"

namespace quern {

namespace {

constexpr int kMaxKernelCalls = 8;

// The variable the data argument at position i (1 for the first after the
// code) is bound to.
std::string bindingName(size_t i, bool dataFrame) {
  static const char* const kNames[] = {"x", "y", "z", "u", "v", "w"};
  if (i == 1 && dataFrame) return "df";
  if (i <= std::size(kNames)) return kNames[i - 1];
  return "a" + std::to_string(i);
}

bool bindArguments(const Node& call, EvalContext& ctx, bool dataFrame, std::vector<Binding>* out, Value* error) {
  std::vector<Binding>& bindings = *out;
  bindings.reserve(call.kids.size() - 1);
  for (size_t i = 1; i < call.kids.size(); ++i) {
    Block block;
    if (!matrixOfArg(*call.kids[i], ctx, &block, error)) return false;
    Binding b;
    b.name = bindingName(i, dataFrame);
    b.rows = block.rows;
    b.cols = block.cols;
    b.cells = std::move(block.values);
    b.header = dataFrame && i == 1;
    bindings.push_back(std::move(b));
  }
  return true;
}

// The value of an answer, with its array or plot handed to the context.
Value placeAnswer(const Node& call, EvalContext& ctx, KernelResult& answer) {
  if (!answer.plotPath.empty()) {
    ctx.plotPath = answer.plotPath;
    ctx.plotWidth = answer.plotWidth;
    ctx.plotHeight = answer.plotHeight;
    ctx.spillFrom = &call;
    return Value::string("[plot]");
  }
  // A block whose size disagrees with its cells is treated as no block.
  if (answer.rows < 1 || answer.cols < 1 || answer.cells.size() != size_t(answer.rows) * size_t(answer.cols))
    return Value();
  Value first = answer.cells[0];
  if (answer.rows > 1 || answer.cols > 1) {
    ctx.spillRows = answer.rows;
    ctx.spillCols = answer.cols;
    ctx.spill = std::move(answer.cells);
    ctx.spillNames = std::move(answer.names);
    ctx.spillFrom = &call;
  }
  return first;
}

}  // namespace

Value evalKernelCall(const Node& call, EvalContext& ctx, Lang lang, bool dataFrame) {
  if (call.kids.empty()) return Value::error("#VALUE!");
  if (ctx.sheet && !ctx.sheet->runKernels) {
    ctx.notRun = true;  // its sheet is not trusted, or kernels are off
    return Value::notRun();
  }
  if (!ctx.sheet || !ctx.sheet->kernels) {
    ctx.notes.push_back(std::string(langFunc(lang)) + "(): no kernel is attached to this sheet");
    return Value::error("#KERNEL!");
  }
  if (++ctx.kernelCalls > kMaxKernelCalls) {
    ctx.notes.push_back("too many kernel calls in one cell");
    return Value::error("#KERNEL!");
  }
  Value code = evalNode(*call.kids[0], ctx);
  if (code.isError()) return code;
  std::vector<Binding> bindings;
  Value error;
  if (!bindArguments(call, ctx, dataFrame, &bindings, &error)) return error;

  Kernels& kernels = *ctx.sheet->kernels;
  KernelResult answer;
  if (!kernels.background) {
    answer = kernels.eval(lang, code.asText(), bindings);
  } else {
    uint64_t key = 0;
    if (!kernels.ask(lang, code.asText(), bindings, &answer, &key)) {
      // The other calls of the formula still ask, so they run meanwhile.
      ctx.awaited.push_back(key);
      return Value::pending();
    }
  }
  if (!answer.output.empty()) ctx.notes.push_back(std::string(langName(lang)) + ": " + answer.output);
  if (!answer.ok) {
    ctx.notes.push_back(std::string(langName(lang)) + ": " + answer.error);
    return Value::error("#KERNEL!");
  }
  return placeAnswer(call, ctx, answer);
}

}  // namespace quern
