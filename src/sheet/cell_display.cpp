#include "sheet/cell_display.h"

#include <cmath>

#include "base/numbers.h"
#include "sheet/sheet.h"

namespace quern {

std::string valueText(const Value& value, int decimals, TextForm form) {
  if (form == TextForm::None) return "";
  if (form == TextForm::Exported && decimals < 0 && value.isNumber() && std::isfinite(value.num))
    return value.num == 0 ? "0" : formatShortest(value.num);
  return value.display(decimals);
}

CellDisplay cellDisplay(const Sheet& sheet, const Ref& ref, TextForm form) {
  CellDisplay d;
  d.value = sheet.value(ref);
  d.decimals = sheet.decimals;
  if (sheet.has(ref)) {
    const CellAttrs attrs = sheet.attrs(ref);
    d.stored = true;
    if (attrs.decimals >= 0) d.decimals = attrs.decimals;
    d.bold = attrs.bold;
    d.rotate = attrs.rotate;
  }
  d.spilled = sheet.inSpill(ref);
  const Spill* spill = sheet.spillAt(ref);
  d.plot = spill && !spill->plotPath.empty();
  d.error = d.value.isError();
  d.text = valueText(d.value, d.decimals, form);
  const bool text = d.value.isText();
  d.face = text ? FaceRole::Text : FaceRole::Figures;
  d.align = text ? Alignment::Left : Alignment::Right;
  d.color = d.error ? ColorRole::Accent : d.spilled ? ColorRole::Muted : ColorRole::Ink;
  return d;
}

}  // namespace quern
