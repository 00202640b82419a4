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

ShownFormat shownFormat(const Sheet& sheet, const CellAttrs& attrs) {
  return ShownFormat{attrs.format, shownDecimals(sheet, attrs), sheet.dateFormat};
}

// A number's text without trailing zeros after its point.
std::string withoutTrailingZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The mantissa of a scientific text without trailing zeros: 1.50e+03 is 1.5e+03.
std::string shortMantissa(const std::string& s) {
  const size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  return withoutTrailingZeros(s.substr(0, e)) + s.substr(e);
}

}  // namespace

std::string valueText(const Value& value, const ShownFormat& shown, TextForm form) {
  if (form == TextForm::None) return "";
  const int decimals = shown.decimals;
  if (value.isNumber()) {
    // A typed form is an input: it keeps the value's own date kind, and
    // the format stays an attribute. Otherwise a date format wins, and a
    // numeric one over the value's own kind.
    DateKind date = dateKindOfFormat(shown.format);
    if (form == TextForm::Typed || (date == DateKind::None && shown.format == NumberFormat::General))
      date = value.date;
    if (date != DateKind::None) {
      // Other programs read ISO form; one too far out for a calendar shows
      // as its number.
      std::string text = form == TextForm::Shown ? dateText(value.num, date, shown.datePattern)
                                                 : formatDateSerial(value.num, date);
      if (!text.empty()) return text;
    }
    const bool exact = form == TextForm::Typed || (form == TextForm::Exported && decimals < 0);
    if (exact && std::isfinite(value.num)) return value.num == 0 ? "0" : formatShortest(value.num);
    if (shown.format != NumberFormat::General && dateKindOfFormat(shown.format) == DateKind::None)
      return formatInFormat(value.num, shown.format, decimals);
    return value.display(decimals);
  }
  if (form == TextForm::Typed && value.isText() && !value.text.empty() && !typesAsItself(value.text))
    return "'" + value.text;
  return value.display(decimals);
}

std::string valueText(const Value& value, int decimals, TextForm form) {
  return valueText(value, ShownFormat{NumberFormat::General, decimals, {}}, form);
}

std::string fittedText(const CellDisplay& shown, double room, const MeasureText& measure) {
  if (measure(shown.text) <= room) return shown.text;
  if (!shown.shortens) return "";
  const double x = shown.value.num;
  std::string last = shown.text;
  auto fits = [&](const std::string& text) {
    if (text == last) return false;
    last = text;
    return measure(text) <= room;
  };
  // Fewer decimals, rounded, while any digit of the number is left.
  const size_t point = shown.text.find('.');
  if (shown.text.find_first_of("eE") == std::string::npos && point != std::string::npos) {
    for (int k = int(shown.text.size() - point - 1) - 1; k >= 0; --k) {
      std::string text = withoutTrailingZeros(formatRoundedFixed(x, k));
      if (x != 0 && (text == "0" || text == "-0")) break;
      if (fits(text)) return text;
    }
  }
  // Then scientific form, its mantissa shortened digit by digit.
  for (int k = 9; k >= 0; --k) {
    std::string text = shortMantissa(scientificText(x, k, false));
    if (fits(text)) return text;
  }
  return "";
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
    d.format = attrs.format;
    d.bold = attrs.bold;
    d.rotate = attrs.rotate;
  }
  const Spill* spill = sheet.spillAt(ref);
  d.plot = spill && !spill->plotPath.empty();
  d.error = d.value.isError();
  d.text = valueText(d.value, ShownFormat{d.format, d.decimals, sheet.dateFormat}, form);
  d.shortens = form == TextForm::Shown && d.value.isNumber() && std::isfinite(d.value.num) &&
               d.format == NumberFormat::General && d.decimals < 0 && d.value.date == DateKind::None;
  const bool text = d.value.isText();
  d.face = text ? FaceRole::Text : FaceRole::Figures;
  d.align = text ? Alignment::Left : Alignment::Right;
  d.color = d.error ? ColorRole::Accent : d.spilled ? ColorRole::Muted : ColorRole::Ink;
  return d;
}

std::string storedCellText(const Sheet& sheet, const Ref& ref, const CellStore::Slot& slot,
                           TextForm form) {
  const CellAttrs attrs = slot.flags & CellStore::kAttrs ? sheet.attrs(ref) : CellAttrs{};
  return valueText(sheet.store().value(slot), shownFormat(sheet, attrs), form);
}

}  // namespace quern
