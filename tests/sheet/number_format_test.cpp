#include "sheet/number_format.h"

#include <gtest/gtest.h>

#include "sheet/cell_display.h"
#include "sheet/sheet.h"
#include "support/refs.h"

namespace quern {
namespace {

using testing::at;

// Each format with its decimals as a cell shows it; the texts are those
// LibreOffice Calc shows for the same number under 0.000E+00, 0.0%,
// #,##0.00 and their kin.
TEST(NumberFormats, NumbersInEachFormat) {
  const struct {
    NumberFormat format;
    int decimals;
    double x;
    const char* shown;
  } cases[] = {
      {NumberFormat::General, -1, 0.1 + 0.2, "0.3"},
      {NumberFormat::General, 4, 0.00001234, "0.0000"},
      {NumberFormat::Scientific, 3, 0.00001234, "1.234E-05"},
      {NumberFormat::Scientific, 2, 12345, "1.23E+04"},
      {NumberFormat::Scientific, 2, -12355, "-1.24E+04"},  // halfway rounds away from zero
      {NumberFormat::Scientific, 0, 5e-7, "5E-07"},
      {NumberFormat::Scientific, 2, 0, "0.00E+00"},
      {NumberFormat::Scientific, -1, 1234.5, "1.2345E+03"},
      {NumberFormat::Scientific, 1, 1e100, "1.0E+100"},
      {NumberFormat::Percent, 1, 0.1234, "12.3%"},
      {NumberFormat::Percent, 0, 0.07, "7%"},
      {NumberFormat::Percent, 2, 0.0105, "1.05%"},
      {NumberFormat::Percent, -1, 0.07, "7%"},  // not 7.000000000000001%
      {NumberFormat::Percent, -1, -0.0000015, "-0.00015%"},
      {NumberFormat::Thousands, 2, 1234567.891, "1,234,567.89"},
      {NumberFormat::Thousands, 0, -1234567.5, "-1,234,568"},
      {NumberFormat::Thousands, -1, 999.5, "999.5"},
      {NumberFormat::Thousands, 2, 1000, "1,000.00"},
      {NumberFormat::Thousands, -1, 123456, "123,456"},
      {NumberFormat::Date, -1, 45352.75, "2024-03-01"},
      {NumberFormat::Time, -1, 45352.75, "18:00"},
      {NumberFormat::DateTime, -1, 45352.75, "2024-03-01 18:00"},
      {NumberFormat::Date, -1, 1e300, "1e+300"},  // beyond a calendar: the number
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatInFormat(c.x, c.format, c.decimals), c.shown)
        << numberFormatWord(c.format) << " " << c.decimals << " " << c.x;
}

TEST(NumberFormats, WordsNameFormats) {
  for (const NumberFormatName& n : kNumberFormatNames) {
    NumberFormat f = NumberFormat::Date;
    ASSERT_TRUE(numberFormatOfWord(n.word, &f)) << n.word;
    EXPECT_EQ(f, n.format);
    EXPECT_STREQ(numberFormatWord(n.format), n.word);
  }
  NumberFormat f = NumberFormat::General;
  EXPECT_TRUE(numberFormatOfWord("Percent", &f));
  EXPECT_EQ(f, NumberFormat::Percent);
  EXPECT_FALSE(numberFormatOfWord("currency", &f));
  EXPECT_FALSE(numberFormatOfWord("", &f));
  EXPECT_EQ(f, NumberFormat::Percent);
}

// TEXT's patterns: number patterns as other spreadsheets read them, date
// patterns case-sensitive (mm months, MM minutes).
TEST(NumberFormats, Patterns) {
  const double when = 45352 + (14 * 3600 + 5 * 60 + 9) / 86400.0;  // 2024-03-01 14:05:09
  const struct {
    double x;
    const char* pattern;
    const char* text;  // nullptr: not a pattern
  } cases[] = {
      {3.14159, "0.00", "3.14"},
      {3.5, "0", "4"},
      {0.256, "0.0%", "25.6%"},
      {0.256, "0%", "26%"},
      {123456.789, "#,##0.00", "123,456.79"},
      {123456.789, "#,##0", "123,457"},
      {0.000123, "0.00E+00", "1.23E-04"},
      {1.5, "General", "1.5"},
      {when, "yyyy-mm-dd", "2024-03-01"},
      {when, "dd.mm.yyyy HH:MM:SS", "01.03.2024 14:05:09"},
      {when, "d mmm yy", "1 Mar 24"},
      {when, "m/d/yyyy", "3/1/2024"},
      {when, "H\"h\"MM", "14h05"},
      {when, "yyyy \"day\" dd", "2024 day 01"},
      {45352.99999999, "yyyy-mm-dd HH:MM:SS", "2024-03-02 00:00:00"},  // the second rounds up
      {1, "abc", nullptr},
      {1, "", nullptr},
      {1, "0.0.0", nullptr},
      {1e300, "yyyy", nullptr},
  };
  for (const auto& c : cases) {
    std::string text = "untouched";
    const bool ok = formatByPattern(c.x, c.pattern, &text);
    EXPECT_EQ(ok, c.text != nullptr) << c.pattern;
    if (c.text) {
      EXPECT_EQ(text, c.text) << c.pattern;
    }
  }
  EXPECT_TRUE(isDatePattern("dd/mm/yyyy"));
  EXPECT_FALSE(isDatePattern("0.00"));
  EXPECT_FALSE(isDatePattern("\"yyyy\""));  // quoted text names nothing
}

// A cell's format decides what it shows; the exports keep the full number
// where the digits are automatic, ISO dates whatever the sheet's pattern,
// and a typed form types back as the same value.
TEST(NumberFormats, WhatACellShows) {
  Sheet sheet;
  sheet.autoRecalc = false;
  sheet.dateFormat = "dd.mm.yyyy";
  const struct {
    const char* input;
    NumberFormat format;
    int decimals;
    const char* shown;
    const char* exported;
    const char* typed;
  } cases[] = {
      {"0.0123456", NumberFormat::Percent, 2, "1.23%", "1.23%", "0.0123456"},
      {"0.0123456", NumberFormat::Percent, -1, "1.23456%", "0.0123456", "0.0123456"},
      {"1234567.25", NumberFormat::Thousands, 1, "1,234,567.3", "1,234,567.3", "1234567.25"},
      {"0.000012345", NumberFormat::Scientific, 2, "1.23E-05", "1.23E-05", "1.2345e-05"},
      {"45352", NumberFormat::Date, -1, "01.03.2024", "2024-03-01", "45352"},
      {"45352.5", NumberFormat::DateTime, -1, "01.03.2024 12:00", "2024-03-01 12:00", "45352.5"},
      {"0.5", NumberFormat::Time, -1, "12:00", "12:00", "0.5"},
      {"2024-03-01", NumberFormat::General, -1, "01.03.2024", "2024-03-01", "2024-03-01"},
      {"2024-03-01", NumberFormat::General, 2, "01.03.2024", "2024-03-01", "2024-03-01"},
      {"2024-03-01", NumberFormat::Thousands, 0, "45,352", "45,352", "2024-03-01"},
      {"hello", NumberFormat::Percent, 2, "hello", "hello", "hello"},
  };
  for (const auto& c : cases) {
    sheet.setInput(at("C3"), c.input);
    CellAttrs& attrs = sheet.edit(at("C3"));
    attrs.format = c.format;
    attrs.decimals = c.decimals;
    EXPECT_EQ(cellDisplay(sheet, at("C3")).text, c.shown) << c.input;
    EXPECT_EQ(cellDisplay(sheet, at("C3"), TextForm::Exported).text, c.exported) << c.input;
    EXPECT_EQ(cellDisplay(sheet, at("C3"), TextForm::Typed).text, c.typed) << c.input;
    const CellStore::Slot* slot = sheet.store().find(2, 2);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(storedCellText(sheet, at("C3"), *slot, TextForm::Exported), c.exported) << c.input;
  }
}

// A general number too wide for its column loses decimals, rounded, then
// goes to scientific form, and shows "#" only when not even that fits.
// Measured here one unit a character.
TEST(NumberFormats, GeneralNumbersFitTheirRoom) {
  Sheet sheet;
  sheet.autoRecalc = false;
  const MeasureText chars = [](const std::string& t) { return double(t.size()); };
  const struct {
    const char* input;
    double room;
    const char* shown;  // "" for "#"
  } cases[] = {
      {"3.14159265358979", 12, "3.141592654"},
      {"3.14159265358979", 6, "3.1416"},
      {"3.14159265358979", 2, "3"},
      {"-2.71828182845", 5, "-2.72"},
      {"0.99999", 3, "1"},  // rounded, never cut
      {"123456789.123", 9, "123456789"},
      {"123456789.123", 8, "1.23e+08"},
      {"123456789.123", 5, "1e+08"},
      {"123456789.123", 4, ""},
      {"0.000012345678", 10, "1.2346e-05"},
      {"0.000012345678", 8, "1.23e-05"},
      {"0.0001", 3, ""},  // no digit of it left in fixed form, and 1e-04 is wider
      {"1e+20", 5, "1e+20"},
      {"12345678901234567", 9, "1.235e+16"},
  };
  for (const auto& c : cases) {
    sheet.setInput(at("A1"), c.input);
    const CellDisplay shown = cellDisplay(sheet, at("A1"));
    EXPECT_TRUE(shown.shortens) << c.input;
    EXPECT_EQ(fittedText(shown, c.room, chars), c.shown) << c.input << " in " << c.room;
  }
  // Chosen decimals, formats, dates and text do not shorten.
  sheet.setInput(at("A1"), "3.14159");
  sheet.edit(at("A1")).decimals = 4;
  EXPECT_FALSE(cellDisplay(sheet, at("A1")).shortens);
  EXPECT_EQ(fittedText(cellDisplay(sheet, at("A1")), 4, chars), "");
  sheet.edit(at("A1")).decimals = -1;
  sheet.edit(at("A1")).format = NumberFormat::Percent;
  EXPECT_FALSE(cellDisplay(sheet, at("A1")).shortens);
  sheet.edit(at("A1")).format = NumberFormat::General;
  sheet.setInput(at("A1"), "2024-03-01");
  EXPECT_FALSE(cellDisplay(sheet, at("A1")).shortens);
  sheet.decimals = 2;
  sheet.setInput(at("A1"), "3.14159");
  EXPECT_FALSE(cellDisplay(sheet, at("A1")).shortens);
}

}  // namespace
}  // namespace quern
