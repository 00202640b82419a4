// How a workbook counts days, against this program's count. Here a date is
// days since 1899-12-30 on the proleptic calendar. A workbook in the 1900
// system counts 1900-01-01 as 1 and, as Lotus 1-2-3 did, takes 1900 for a
// leap year: its 60 is 1900-02-29, a day that never was, and before
// 1900-03-01 its serials are one less than ours. One in the 1904 system
// counts from 1904-01-01 as 0. A time of day alone (0 to 1) is the same
// everywhere. Used by the workbook import and export.
#pragma once

#include <string_view>

#include "base/calendar.h"

namespace quern {

// The serial of a number a workbook shows as a date or time (kind), as
// this program counts it; false for the 1900 system's 1900-02-29.
bool serialFromWorkbook(double serial, bool date1904, DateKind kind, double* ours);

// This program's date or time serial as a workbook in the 1900 system
// counts it: the reverse of serialFromWorkbook.
double serialForWorkbook(double ours, DateKind kind);

// The kind of date or time a number format code shows: y, m, d, h and s
// outside quoted text, escaped characters and brackets. None for any other
// code, and for an elapsed time ([h]:mm), which is a duration, not a moment.
DateKind dateKindOfFormat(std::string_view code);

}  // namespace quern
