#include "formula/kernel_call.h"

namespace quern {

Value evalKernelCall(const Node& call, EvalContext& ctx, Lang lang, bool dataFrame) {
  if (call.kids.empty()) return Value::error("#VALUE!");
  if (!ctx.sheet || !ctx.sheet->kernels) {
    ctx.notes.push_back(std::string(langFunc(lang)) + "(): no kernel is attached to this sheet");
    return Value::error("#KERNEL!");
  }
  // Binding the arguments and asking the registry come with the kernel
  // registry; until then an attached registry cannot answer either.
  ctx.notes.push_back(std::string(langFunc(lang)) + "(): kernel calls are not available in this build");
  return Value::error("#KERNEL!");
}

}  // namespace quern
