// A small pull scanner for the XML members of a workbook: element tags one
// after another with the character data before each, entities decoded. It
// tracks no nesting and validates nothing; the workbook reader keeps its own
// flags. Used by the workbook import.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quern {

// One element tag. Names lose any prefix up to the first ':' (x:c reads as
// c, r:id as id); attribute values are entity-decoded.
struct Tag {
  // The first attribute called name read with strtod (so non-numbers give
  // 0), or def when there is none.
  double num(const std::string& name, double def) const;
  // The first attribute called name, or def.
  std::string attrOr(const std::string& name, const std::string& def) const;

  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;  // document order
  bool selfClosing = false;  // ended with "/>"
  bool closing = false;      // began with "</"
};

// Walks one document held in memory; the document must outlive the scanner.
struct Scanner {
  // The document is not copied: it must outlive the scanner.
  explicit Scanner(std::string_view document) : xml(document) {}

  // Advances to the next element tag, skipping comments, declarations,
  // processing instructions and CDATA sections. False at the end of the
  // document or at the first tag that is not finished.
  bool next(Tag* tag);

  std::string text;       // decoded character data before the last tag returned
  std::string_view xml;   // the whole document, not owned
  size_t pos = 0;         // where the next search for '<' begins
};

// s with the five named entities and numeric character references replaced;
// anything else, and an '&' with no ';' within 12 characters, stays as is.
std::string decodeEntities(const std::string& s);

}  // namespace quern
