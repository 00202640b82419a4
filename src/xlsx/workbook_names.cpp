// One scan over the formula text, before it is parsed: the parser knows
// neither "!" nor quoted sheet names, so they are dealt with here.
#include "xlsx/workbook_names.h"

#include "base/ascii.h"
#include "formula/formula.h"
#include "xlsx/xml_scanner.h"

namespace quern {
namespace {

// Bytes of UTF-8 sequences are word characters: a sheet or a name may be
// spelled in any script.
bool isWordStart(char c) { return isLetter(c) || c == '_' || c == '\\' || c == '$' || (unsigned char)c >= 0x80; }
bool isWordChar(char c) { return isWordStart(c) || isDigit(c) || c == '.'; }

size_t wordEnd(std::string_view s, size_t i) {
  while (i < s.size() && isWordChar(s[i])) ++i;
  return i;
}

// The end of the string literal or quoted sheet name opening at i, where
// the quote is written twice inside it; s.size() when it is not closed.
size_t quotedEnd(std::string_view s, size_t i, std::string* inner) {
  const char quote = s[i];
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != quote) {
      if (inner) *inner += s[j];
    } else if (j + 1 < s.size() && s[j + 1] == quote) {
      if (inner) *inner += quote;
      ++j;
    } else {
      return j + 1;
    }
  }
  return s.size();
}

size_t errorLiteralEnd(std::string_view s, size_t i) {
  std::string code;
  return errorLiteralAt(s, i, &code) ? i + code.size() : i + 1;
}

// A number with its exponent: 1.5E+3 is one run.
size_t numberEnd(std::string_view s, size_t i) {
  while (i < s.size() && (isAlnum(s[i]) || s[i] == '.')) {
    const bool exponent = (s[i] == 'e' || s[i] == 'E') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
    i += exponent ? 2 : 1;
  }
  return i;
}

const WorkbookNames::Name* findName(const WorkbookNames& book, std::string_view word) {
  for (const WorkbookNames::Name& n : book.names)
    if (equalsIgnoringCase(n.name, word)) return &n;
  return nullptr;
}

Unread localize(std::string_view s, const WorkbookNames& book, bool names, std::string* out, std::string* what) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      const size_t end = quotedEnd(s, i, nullptr);
      out->append(s.substr(i, end - i));
      i = end;
    } else if (c == '\'' || (c == '[' && (i == 0 || !isWordChar(s[i - 1])))) {
      // 'My sheet'!A1, or [1]Sheet2!A1 in another workbook.
      std::string sheet;
      size_t end = c == '\'' ? quotedEnd(s, i, &sheet) : s.find('!', i);
      if (c == '[') sheet = std::string(s.substr(i, std::min(end, s.size()) - i));
      if (end >= s.size() || s[end] != '!') {
        out->append(s.substr(i));
        return Unread::None;  // not a reference: the parser reports it
      }
      if (c == '[' || !equalsIgnoringCase(sheet, book.sheet)) {
        *what = sheet;
        return Unread::Sheet;
      }
      i = end + 1;
    } else if (c == '#') {
      const size_t end = errorLiteralEnd(s, i);
      out->append(s.substr(i, end - i));
      i = end;
    } else if (isDigit(c) || c == '.') {
      const size_t end = numberEnd(s, i);
      out->append(s.substr(i, end - i));
      i = end;
    } else if (isWordStart(c)) {
      const size_t end = wordEnd(s, i);
      const std::string_view word = s.substr(i, end - i);
      // Sheet1:Sheet3!A1 spans worksheets.
      if (end + 1 < s.size() && s[end] == ':' && isWordStart(s[end + 1])) {
        const size_t last = wordEnd(s, end + 1);
        if (last < s.size() && s[last] == '!') {
          *what = std::string(s.substr(i, last - i));
          return Unread::Sheet;
        }
      }
      size_t next = end;
      while (next < s.size() && isBlank(s[next])) ++next;
      if (end < s.size() && s[end] == '!') {
        if (!equalsIgnoringCase(word, book.sheet)) {
          *what = std::string(word);
          return Unread::Sheet;
        }
      } else if (next < s.size() && s[next] == '(') {
        out->append(word);
      } else if (const WorkbookNames::Name* name = names ? findName(book, word) : nullptr) {
        if (name->cells.empty()) {
          *what = name->name;
          return Unread::Name;
        }
        out->append(name->cells);
      } else {
        out->append(word);
      }
      i = end + (end < s.size() && s[end] == '!' ? 1 : 0);
    } else {
      out->push_back(c);
      ++i;
    }
  }
  return Unread::None;
}

// The cells a defined name's formula stands for on the sheet read, written
// as the own dialect writes a reference or range; empty when it is anything
// else (a constant, a formula, another sheet's cells, #REF!). A relative
// name stands for other cells at every cell using it: empty too.
std::string cellsOf(std::string_view definition, const WorkbookNames& book) {
  std::string local, what;
  if (localize(definition, book, false, &local, &what) != Unread::None) return "";
  Formula formula;
  std::string error;
  if (!formula.parse(local, &error, Dialect::Excel)) return "";
  const Node& root = *formula.root;
  auto fixed = [](const Ref& r) { return r.rowAbs && r.colAbs; };
  if (root.kind == NodeKind::Ref && fixed(root.ref)) return refName(root.ref);
  if (root.kind == NodeKind::Range && fixed(root.range.from) && fixed(root.range.to)) return rangeName(root.range);
  return "";
}

}  // namespace

void WorkbookNames::readDefinedNames(std::string_view workbookXml, int sheetIndex) {
  names.clear();
  Scanner scanner(workbookXml);
  Tag tag;
  struct Definition {
    std::string name, text;
    bool local = false;  // belongs to the sheet read
  };
  std::vector<Definition> found;
  Definition pending;
  bool open = false, visible = false;
  while (scanner.next(&tag)) {
    if (tag.name != "definedName") continue;
    if (tag.closing) {
      pending.text = std::string(scanner.text);
      if (open && visible) found.push_back(pending);
      open = false;
    } else if (!tag.selfClosing) {
      pending.name = std::string(tag.attrOr("name", ""));
      const std::string_view local = tag.attrOr("localSheetId", "");
      pending.local = !local.empty();
      visible = !pending.name.empty() && (local.empty() || local == std::to_string(sheetIndex));
      open = true;
    }
  }
  // A name of the sheet's own hides a global one spelled the same.
  for (bool local : {true, false}) {
    for (const Definition& d : found) {
      if (d.local != local || findName(*this, d.name)) continue;
      names.push_back(Name{d.name, cellsOf(d.text, *this)});
    }
  }
}

Unread localizeFormula(std::string_view text, const WorkbookNames& book, std::string* out, std::string* what) {
  return localize(text, book, true, out, what);
}

}  // namespace quern
