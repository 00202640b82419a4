// The documentation of the built-in functions, for the help page and the
// function listing.
#include <iterator>

#include "formula/eval.h"

namespace quern {

namespace {

// Each entry holds a function name, an argument pattern and a one-line summary, and builtinDocs
// hands the entries out in this order. A pattern ending in "..." takes any number of that
// argument, and an empty pattern, as for PI and NA, takes none. Aliases such as MEAN, CORR and
// FLOOR appear only inside the summary text, not as entries of their own. Where a name differs
// from the common spreadsheet function of that name, the summary says so. Examples are SKEW
// against SKEWS and TRIM against TRIMSPACES, and SLOPE and INTERCEPT take x first.
const BuiltinDoc kBuiltinDocs[] = {
    {"R", "code, range...", "evaluate R; ranges bind to x, y, z"},
    {"RDF", "code, range", "as R(), first range binds to df with headers"},
    {"PY", "code, range...", "evaluate Python; numpy and pandas preloaded"},
    {"PYDF", "code, range", "as PY(), first range binds to df as a DataFrame"},
    {"JULIA", "code, range...", "evaluate Julia"},
    {"JULIADF", "code, range", "as JULIA(), first range binds to df"},
    {"SUM", "range...", "total"},
    {"SUMSQ", "range...", "sum of squares"},
    {"PRODUCT", "range...", "product"},
    {"COUNT", "range...", "how many numbers"},
    {"COUNTA", "range...", "how many non-blank cells"},
    {"COUNTBLANK", "range...", "how many blank cells"},
    {"AVERAGE", "range...", "arithmetic mean (also MEAN)"},
    {"GEOMEAN", "range...", "geometric mean"},
    {"MEDIAN", "range...", "50th percentile"},
    {"MIN", "range...", "smallest"},
    {"MAX", "range...", "largest"},
    {"VAR", "range...", "sample variance, n-1"},
    {"VARP", "range...", "population variance, n"},
    {"STDEV", "range...", "sample standard deviation"},
    {"STDEVP", "range...", "population standard deviation"},
    {"SEM", "range...", "standard error of the mean"},
    {"SKEW", "range...", "skewness, population moment"},
    {"KURT", "range...", "excess kurtosis, population moment"},
    {"SKEWS", "range...", "skewness, sample-adjusted (Excel's SKEW)"},
    {"KURTS", "range...", "excess kurtosis, sample-adjusted (Excel's KURT)"},
    {"QUARTILE", "range, 0-4", "quartile by index"},
    {"PERCENTILE", "range, 0-1", "quantile, linear interpolation"},
    {"CORREL", "x, y", "Pearson correlation (also CORR)"},
    {"COVAR", "x, y", "sample covariance, n-1"},
    {"COVARP", "x, y", "population covariance, n"},
    {"SLOPE", "x, y", "least-squares slope -- x FIRST"},
    {"INTERCEPT", "x, y", "least-squares intercept -- x FIRST"},
    {"RSQ", "x, y", "coefficient of determination"},
    {"ZSCORE", "value, range", "deviations from the range's mean"},
    {"NORMSDIST", "z", "standard normal CDF"},
    {"NORMSINV", "p", "standard normal quantile"},
    {"NORMDIST", "x, mean, sd", "normal CDF"},
    {"ABS", "x", "absolute value"},
    {"SIGN", "x", "-1, 0 or 1"},
    {"SQRT", "x", "square root"},
    {"EXP", "x", "e to the x"},
    {"LN", "x", "natural logarithm"},
    {"LOG", "x, base", "logarithm, base 10 by default"},
    {"LOG10", "x", "base-10 logarithm"},
    {"POWER", "x, y", "x to the y (also x^y)"},
    {"MOD", "a, b", "floored remainder"},
    {"QUOTIENT", "a, b", "integer division"},
    {"ROUND", "x, digits", "half away from zero"},
    {"INT", "x", "round down (also FLOOR)"},
    {"CEILING", "x", "round up"},
    {"TRUNC", "x", "toward zero"},
    {"PI", "", "3.14159..."},
    {"IF", "test, a, b", "only the taken branch is evaluated"},
    {"IFERROR", "value, fallback", "fallback when value is an error"},
    {"AND", "range...", "all true"},
    {"OR", "range...", "any true"},
    {"NOT", "x", "logical negation"},
    {"ISERROR", "x", "is x an error"},
    {"ISBLANK", "x", "is x empty"},
    {"ISNUMBER", "x", "is x a number"},
    {"ISTEXT", "x", "is x text"},
    {"NA", "", "the #N/A value"},
    {"CONCAT", "x...", "join as text (also the & operator)"},
    {"LEN", "x", "length in bytes"},
    {"UPPER", "x", "upper case"},
    {"LOWER", "x", "lower case"},
    {"TRIM", "x", "strip surrounding space"},
    {"TRIMSPACES", "x", "strip surrounding spaces, one between words (Excel's TRIM)"},
    {"LEFT", "x, n", "first n characters"},
    {"RIGHT", "x, n", "last n characters"},
    {"MID", "x, start, n", "n characters from start, 1-based"},
    {"TEXT", "x, decimals", "format as text"},
    {"VALUE", "x", "read text as a number"},
    {"ROWS", "range", "how many rows"},
    {"COLUMNS", "range", "how many columns"},
    {"INDEX", "range, row, col", "one cell out of a range"},
    {"TRANSPOSE", "range", "flip rows and columns; spills"},
};

}  // namespace

// Returns the static table, and also its entry count when count is non-null; a null count lets a
// caller take just the pointer. The count comes from std::size, so adding or removing an entry
// needs no other change. The array has no end marker, so callers must stay below *count. The
// pointer stays valid for the life of the program.
const BuiltinDoc* builtinDocs(int* count) {
  if (count) *count = int(std::size(kBuiltinDocs));
  return kBuiltinDocs;
}

}  // namespace quern
