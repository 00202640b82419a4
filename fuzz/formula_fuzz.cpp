// Formula text in both dialects: a formula that parses is written back, in the
// dialect it was read in, as text that parses to the same tree (unless the
// writer reports it inexact), and writing that tree again gives the same text. Translation either way must not fail.
#include <cstdint>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "formula/excel_dialect.h"
#include "formula/formula.h"
#include "formula/formula_text.h"
#include "fuzz_support.h"

namespace {

using quern::Node;

bool sameRef(const quern::Ref& a, const quern::Ref& b) {
  return a.row == b.row && a.col == b.col && a.rowAbs == b.rowAbs && a.colAbs == b.colAbs;
}

// Names are written upper-cased; nothing else may change.
bool sameTree(const Node& a, const Node& b) {
  if (a.kind != b.kind || a.kids.size() != b.kids.size()) return false;
  const bool call = a.kind == quern::NodeKind::Call;
  if ((call ? quern::upperAscii(a.text) : a.text) != (call ? quern::upperAscii(b.text) : b.text)) return false;
  if (std::memcmp(&a.number, &b.number, sizeof a.number) != 0 && a.number != b.number) return false;
  if (!sameRef(a.ref, b.ref) || !sameRef(a.range.from, b.range.from) || !sameRef(a.range.to, b.range.to))
    return false;
  for (size_t i = 0; i < a.kids.size(); ++i)
    if (!sameTree(*a.kids[i], *b.kids[i])) return false;
  return true;
}

void roundTrip(const std::string& text, quern::Dialect dialect) {
  quern::Formula first;
  std::string error;
  if (!first.parse(text, &error, dialect)) return;
  quern::Emitter emitter;
  emitter.dialect = dialect;
  emitter.translating = false;
  const std::string written = "=" + emitter.emitBare(*first.root);
  quern::Formula second;
  if (!second.parse(written, &error, dialect)) quern::fuzz::fail("written formula does not parse");
  // Numbers are written with ten digits, and the writer says when that loses one.
  if (!emitter.exact) return;
  if (!sameTree(*first.root, *second.root)) quern::fuzz::fail("written formula parses to another tree");
  quern::Emitter again;
  again.dialect = dialect;
  again.translating = false;
  if ("=" + again.emitBare(*second.root) != written) quern::fuzz::fail("writing is not idempotent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  roundTrip(text, quern::Dialect::Native);
  roundTrip(text, quern::Dialect::Excel);
  bool exact = true;
  const std::string excel = quern::formulaToExcel(text, &exact);
  quern::formulaFromExcel(excel, &exact);
  quern::formulaFromExcel(text, &exact);
  quern::withoutExcelPrefixes(text);
  return 0;
}
