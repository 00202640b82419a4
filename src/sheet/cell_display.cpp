#include "sheet/cell_display.h"

#include <cmath>

#include "base/numbers.h"
#include "sheet/sheet.h"

namespace quern {

bool typesAsItself(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '=')) return false;
  const CellStore::Slot slot = CellStore::constantSlot(text, 0);
  return slot.kind == Value::Kind::Text && !(slot.flags & CellStore::kSkipFirst);
}

namespace {

// A cell's own decimals win over the sheet's.
int shownDecimals(const Sheet& sheet, const CellAttrs& attrs) {
  return attrs.decimals >= 0 ? attrs.decimals : sheet.decimals;
}

}  // namespace

std::string valueText(const Value& value, int decimals, TextForm form) {
  if (form == TextForm::None) return "";
  // A date or time shows in ISO form, for the grid and for other programs
  // alike; one too far out for a calendar shows as its number.
  if (value.isNumber() && value.date != DateKind::None) {
    std::string text = formatDateSerial(value.num, value.date);
    if (!text.empty()) return text;
  }
  const bool exact = form == TextForm::Typed || (form == TextForm::Exported && decimals < 0);
  if (exact && value.isNumber() && std::isfinite(value.num)) return value.num == 0 ? "0" : formatShortest(value.num);
  if (form == TextForm::Typed && value.isText() && !value.text.empty() && !typesAsItself(value.text))
    return "'" + value.text;
  return value.display(decimals);
}

CellDisplay cellDisplay(const Sheet& sheet, const Ref& ref, TextForm form) {
  CellDisplay d;
  d.decimals = sheet.decimals;
  const CellStore::Slot* slot = sheet.store().find(ref.row, ref.col);
  d.spilled = sheet.inSpill(ref);
  if (!slot && !d.spilled) return d;  // most of a sparse sheet
  d.value = sheet.value(ref);
  if (slot) {
    const CellAttrs attrs = sheet.attrs(ref);
    d.stored = true;
    d.decimals = shownDecimals(sheet, attrs);
    d.bold = attrs.bold;
    d.rotate = attrs.rotate;
  }
  const Spill* spill = sheet.spillAt(ref);
  d.plot = spill && !spill->plotPath.empty();
  d.error = d.value.isError();
  d.text = valueText(d.value, d.decimals, form);
  const bool text = d.value.isText();
  d.face = text ? FaceRole::Text : FaceRole::Figures;
  d.align = text ? Alignment::Left : Alignment::Right;
  d.color = d.error ? ColorRole::Accent : d.spilled ? ColorRole::Muted : ColorRole::Ink;
  // Waiting for a kernel, or not run: a mark, never an error to mend.
  if (d.value.isMark()) {
    d.error = false;
    d.color = ColorRole::Muted;
  }
  return d;
}

std::string storedCellText(const Sheet& sheet, const Ref& ref, const CellStore::Slot& slot,
                           TextForm form) {
  const CellAttrs attrs = slot.flags & CellStore::kAttrs ? sheet.attrs(ref) : CellAttrs{};
  return valueText(sheet.store().value(slot), shownDecimals(sheet, attrs), form);
}

}  // namespace quern
