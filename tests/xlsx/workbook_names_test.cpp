// A workbook formula's sheet-qualified references and defined names, made
// plain before it is parsed: names in any script, and only names that stand
// for the same cells wherever they are used.
#include "xlsx/workbook_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quern {
namespace {

const char kWorkbook[] =
    "<workbook><sheets><sheet name=\"Données\" sheetId=\"1\"/></sheets><definedNames>"
    "<definedName name=\"Größe\">'Données'!$A$1:$A$3</definedName>"
    "<definedName name=\"Fix\">Données!$B$2</definedName>"
    "<definedName name=\"Rel\">Données!A1</definedName>"
    "<definedName name=\"Mixed\">Données!$A1:$A$3</definedName>"
    "<definedName name=\"Übrig\">Übersicht!$A$1</definedName>"
    "</definedNames></workbook>";

TEST(LocalizeFormula, SheetsAndNamesInAnyScriptAndOnlyFixedNames) {
  WorkbookNames book;
  book.sheet = "Données";
  book.readDefinedNames(kWorkbook, 0);
  const struct {
    const char* formula;
    Unread unread;
    const char* out;  // the plain formula, or what was not read
  } cases[] = {
      {"SUM(Données!A1:A3)", Unread::None, "SUM(A1:A3)"},
      {"'Données'!B2*2", Unread::None, "B2*2"},
      {"SUM(Größe)+Fix", Unread::None, "SUM($A$1:$A$3)+$B$2"},
      {"SUM (Größe)", Unread::None, "SUM ($A$1:$A$3)"},
      {"\"Größe\"&Fix", Unread::None, "\"Größe\"&$B$2"},
      {"Übersicht!A1+1", Unread::Sheet, "Übersicht"},
      {"Rel+1", Unread::Name, "Rel"},  // a relative name means other cells at each cell
      {"Mixed", Unread::Name, "Mixed"},
      {"Übrig*2", Unread::Name, "Übrig"},
  };
  for (const auto& c : cases) {
    std::string out, what;
    const Unread unread = localizeFormula(c.formula, book, &out, &what);
    EXPECT_EQ(unread, c.unread) << c.formula;
    EXPECT_EQ(unread == Unread::None ? out : what, c.out) << c.formula;
  }
}

}  // namespace
}  // namespace quern
