// Name tables and the parse-and-write wrappers of the dialect translation.
#include "formula/excel_dialect.h"

#include <cctype>
#include <cstdint>

#include "formula/formula.h"

namespace quern {
namespace {

struct NamePair {
  const char* from;
  const char* to;
};

// Own name -> the name written for Excel.
constexpr NamePair kToExcel[] = {{"MEAN", "AVERAGE"},    {"CORR", "CORREL"},
                                 {"PEARSON", "CORREL"},  {"COVAR", "COVARIANCE.S"},
                                 {"COVARP", "COVARIANCE.P"}, {"CONCAT", "CONCATENATE"},
                                 {"FLOOR", "INT"},       {"SKEWS", "SKEW"},
                                 {"KURTS", "KURT"},      {"TRIMSPACES", "TRIM"}};

// Excel name -> the own name written.
constexpr NamePair kFromExcel[] = {
    {"AVERAGE", "MEAN"},          {"CORREL", "CORR"},          {"COVARIANCE.S", "COVAR"},
    {"COVARIANCE.P", "COVARP"},   {"CONCATENATE", "CONCAT"},   {"INT", "FLOOR"},
    {"STDEV.S", "STDEV"},         {"STDEV.P", "STDEVP"},       {"VAR.S", "VAR"},
    {"VAR.P", "VARP"},            {"PERCENTILE.INC", "PERCENTILE"}, {"QUARTILE.INC", "QUARTILE"},
    {"NORM.S.INV", "NORMSINV"},   {"NORM.S.DIST", "NORMSDIST"}, {"NORM.DIST", "NORMDIST"},
    // The same names computing something else there: Excel's COVAR divides
    // by n, its SKEW and KURT are sample-adjusted, its TRIM also makes inner
    // runs of spaces one.
    {"COVAR", "COVARP"},          {"SKEW", "SKEWS"},           {"KURT", "KURTS"},
    {"TRIM", "TRIMSPACES"},       {"SKEW.P", "SKEW"}};

template <size_t N>
std::string lookUp(const NamePair (&table)[N], const std::string& name) {
  for (const NamePair& p : table)
    if (name == p.from) return p.to;
  return name;
}

// Excel stores functions newer than its 2007 file format with a "_xlfn."
// (or "_xlws.") prefix, which no formula typed into a cell carries.
bool futurePrefixAt(const std::string& text, size_t i) {
  static const char* const kPrefixes[] = {"_xlfn.", "_xlws."};
  for (const char* prefix : kPrefixes) {
    size_t k = 0;
    while (prefix[k] && i + k < text.size() && std::tolower(uint8_t(text[i + k])) == prefix[k]) ++k;
    if (!prefix[k]) return true;
  }
  return false;
}

std::string translate(const std::string& text, Dialect from, Dialect to, bool* exact) {
  Formula formula;
  std::string error;
  if (!formula.parse(text, &error, from)) {
    if (exact) *exact = false;
    return text;
  }
  return formula.toText(to, exact);
}

}  // namespace

std::string excelNameOf(const std::string& ownName) { return lookUp(kToExcel, ownName); }
std::string ownNameOf(const std::string& excelName) { return lookUp(kFromExcel, excelName); }

std::string formulaToExcel(const std::string& text, bool* exact) {
  return translate(text, Dialect::Native, Dialect::Excel, exact);
}

std::string withoutExcelPrefixes(const std::string& text) {
  constexpr size_t kPrefixLength = 6;
  std::string out;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') inString = !inString;
    if (!inString && futurePrefixAt(text, i)) {
      i += kPrefixLength - 1;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string formulaFromExcel(const std::string& text, bool* exact) {
  return translate(withoutExcelPrefixes(text), Dialect::Excel, Dialect::Native, exact);
}

}  // namespace quern
