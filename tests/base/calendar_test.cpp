/*
 * Tests the date-serial code in base/calendar. serialOfDate and dateOfSerial convert between civil
 * dates and day counts, where 1899-12-30 is day 0. parseIsoDateTime reads ISO date, time or
 * date-time text into a serial and a DateKind. formatDateSerial writes a serial back in ISO form.
 * The tests check fixed tables, a round trip over 400001 consecutive days, rejection of malformed
 * text with the outputs left untouched, and a seeded random parse-format-parse loop.
 */
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <random>

namespace quern {
namespace {

// Serials from Python's proleptic Gregorian datetime.date:
// date(y, m, d).toordinal() - date(1899, 12, 30).toordinal().
TEST(Calendar, SerialsOfDates) {
  // Known serials: since 1899-12-30 is 0, 1900-01-01 is 2, and 1900-02-28 (60) is followed
  // directly by 1900-03-01 (61), because the proleptic Gregorian calendar has no 1900-02-29.
  const struct {
    int64_t year;
    int month, day;
    int64_t serial;
  } cases[] = {
      {1, 1, 1, -693593},     {1582, 10, 15, -115858}, {1899, 12, 29, -1}, {1899, 12, 30, 0},
      {1899, 12, 31, 1},      {1900, 1, 1, 2},         {1900, 2, 28, 60},  {1900, 3, 1, 61},
      {1904, 1, 1, 1462},     {2000, 2, 29, 36585},    {2024, 3, 1, 45352}, {9999, 12, 31, 2958465},
  };
  for (const auto& c : cases) {
    // Each row is checked in both directions, so a table entry catches a fault in either
    // conversion.
    EXPECT_EQ(serialOfDate(c.year, c.month, c.day), c.serial) << c.year << "-" << c.month << "-" << c.day;
    CivilDate d = dateOfSerial(c.serial);
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
  }
  // Every day of five centuries either side of the epoch comes back.
  for (int64_t s = -200000; s <= 200000; ++s) {
    // ASSERT rather than EXPECT makes the first mismatch end the test, instead of printing up to
    // 400001 failures.
    CivilDate d = dateOfSerial(s);
    ASSERT_EQ(serialOfDate(d.year, d.month, d.day), s);
    // The day must also lie within its month, so a dateOfSerial that returned an impossible date
    // whose serial still matched would be caught.
    ASSERT_TRUE(d.day >= 1 && d.day <= daysInMonth(d.year, d.month));
  }
}

// A time adds its fraction of a day to the day serial: 14:30 is 14.5/24 ≈ 0.604167. Time-only text
// is that fraction alone. For 1899-12-29 06:00 the fraction is added to day -1, giving -1 + 0.25 =
// -0.75.
TEST(Calendar, IsoTextReadsAsSerialAndKind) {
  const struct {
    const char* text;
    double serial;
    DateKind kind;
  } cases[] = {
      {"2024-03-01", 45352, DateKind::Date},
      {"2024-03-01 14:30", 45352 + 14.5 / 24, DateKind::DateTime},
      {"2024-03-01T14:30:05", 45352 + (14 * 3600 + 30 * 60 + 5) / 86400.0, DateKind::DateTime},
      {"14:30", 14.5 / 24, DateKind::Time},
      {"9:05", (9 * 60 + 5) / 1440.0, DateKind::Time},
      {"14:30:05.25", (14 * 3600 + 30 * 60 + 5.25) / 86400, DateKind::Time},
      {"00:00", 0, DateKind::Time},
      {"1900-02-28", 60, DateKind::Date},
      {"1899-12-29 06:00", -0.75, DateKind::DateTime},
      {"2000-02-29", 36585, DateKind::Date},
  };
  for (const auto& c : cases) {
    // The outputs are preset to values no case expects, so a parse that returns true without
    // writing both outputs fails.
    double serial = -1e9;
    DateKind kind = DateKind::None;
    ASSERT_TRUE(parseIsoDateTime(c.text, &serial, &kind)) << c.text;
    EXPECT_DOUBLE_EQ(serial, c.serial) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
  }
}

// Rejected forms include impossible days (2023-02-29, 1900-02-29), fields not exactly two digits
// wide, trailing space or junk, hour 24, minute or second 60, a dot with no digits after it, and
// empty text.
TEST(Calendar, NotDatesStayUnread) {
  for (const char* text :
       {"2024-02-30", "2023-02-29", "1900-02-29", "2024-13-01", "2024-00-10", "2024-01-00", "2024-3-1",
        "24-03-01", "2024-03-01 ", "2024-03-01x", "2024-03-01 25:00", "2024-03-01T14", "24:00", "14:60",
        "14:30:60", "14:30:05.", "14:30:5", "1:2", "abc", "", "12", "-2024-03-01", "2024/03/01",
        "14:30 ", "2024-03-01 14:30:05.2x"}) {
    // The outputs are preset so the next lines can show that a failed parse leaves both untouched.
    double serial = 7;
    DateKind kind = DateKind::Date;
    EXPECT_FALSE(parseIsoDateTime(text, &serial, &kind)) << text;
    EXPECT_EQ(serial, 7);
    EXPECT_EQ(kind, DateKind::Date);
  }
}

// A Date shows the day only, dropping any fraction, and a Time shows only the serial's fraction.
// Seconds appear only when nonzero, and fractional seconds only when present. 1 - 1e-12 is a
// whisker before midnight and rounds up to 1899-12-31 00:00.
TEST(Calendar, SerialsShowInIsoForm) {
  const struct {
    double serial;
    DateKind kind;
    const char* text;
  } cases[] = {
      {45352, DateKind::Date, "2024-03-01"},
      {45352.75, DateKind::Date, "2024-03-01"},  // a date shows its day only
      {45352 + 14.5 / 24, DateKind::DateTime, "2024-03-01 14:30"},
      {45352 + (14 * 3600 + 30 * 60 + 5) / 86400.0, DateKind::DateTime, "2024-03-01 14:30:05"},
      {(14 * 3600 + 30 * 60 + 5) / 86400.0, DateKind::Time, "14:30:05"},
      {(14 * 3600 + 30 * 60 + 5.25) / 86400, DateKind::Time, "14:30:05.25"},
      {14.5 / 24, DateKind::Time, "14:30"},
      {3 + 14.5 / 24, DateKind::Time, "14:30"},  // the time of day
      {1 - 1e-12, DateKind::DateTime, "1899-12-31 00:00"},  // rounds up to the next day
      {-0.75, DateKind::DateTime, "1899-12-29 06:00"},
      {-693593, DateKind::Date, "0001-01-01"},
      {61, DateKind::Date, "1900-03-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDateSerial(c.serial, c.kind), c.text) << c.serial;
  // A serial far outside the supported years, or the kind None, formats as empty text.
  EXPECT_EQ(formatDateSerial(1e300, DateKind::Date), "");
  EXPECT_EQ(formatDateSerial(45352, DateKind::None), "");
}

// Random text over the characters of the forms: nothing read that does not
// come back the same through its ISO text (to the millisecond).
TEST(Calendar, RandomTextRoundTrips) {
  // A fixed seed keeps the random sequence, and so any failure, reproducible.
  std::mt19937 rng(29);
  // Characters listed twice ('.', '0', '1', '2', '3') are drawn about twice as often.
  const std::string alphabet = "0123456789-:T .1203";
  int read = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    const size_t n = rng() % 24;
    for (size_t k = 0; k < n; ++k) text += alphabet[rng() % alphabet.size()];
    // Half of the tries start from a valid form, changed in one place.
    if (i % 2) {
      text = "2024-02-29 23:59:59.999";
      text.resize(rng() % (text.size() + 1));
      if (!text.empty()) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
    }
    double serial = 0;
    DateKind kind = DateKind::None;
    if (!parseIsoDateTime(text, &serial, &kind)) continue;
    ++read;
    double again = 0;
    DateKind kindAgain = DateKind::None;
    const std::string shown = formatDateSerial(serial, kind);
    ASSERT_TRUE(parseIsoDateTime(shown, &again, &kindAgain)) << text << " -> " << shown;
    EXPECT_EQ(kindAgain, kind) << text;
    // The tolerance is 0.6 ms expressed as a fraction of a day, which matches the millisecond
    // precision of the shown text.
    EXPECT_NEAR(again, serial, 0.0006 / 86400) << text;
  }
  // This guards the generator itself: if almost nothing parsed, the round-trip check would pass
  // without testing anything.
  EXPECT_GT(read, 1000);
}

}  // namespace
}  // namespace quern
