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
// c, r:id as id); attribute values are entity-decoded. Names and values are
// views, into the document or, for values with entities, into the tag's own
// buffer: valid until the next tag is read into it.
struct Tag {
  // The first attribute called name read with strtod (so non-numbers give
  // 0), or def when there is none.
  double num(std::string_view name, double def) const;
  // The first attribute called name, or def.
  std::string_view attrOr(std::string_view name, std::string_view def) const;
  bool has(std::string_view name) const;

  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attrs;  // document order
  bool selfClosing = false;  // ended with "/>"
  bool closing = false;      // began with "</"
  std::string decoded;       // the values that held entities, back to back
};

// Walks one document held in memory; the document must outlive the scanner.
struct Scanner {
  // The document is not copied: it must outlive the scanner.
  explicit Scanner(std::string_view document) : xml(document) {}

  // Advances to the next element tag, skipping comments, declarations,
  // processing instructions and CDATA sections. False at the end of the
  // document or at the first tag that is not finished.
  bool next(Tag* tag);

  // The decoded character data before the last tag returned: a view of the
  // document, or of the scanner's buffer when it held entities (then valid
  // until the next call).
  std::string_view text;
  std::string_view xml;   // the whole document, not owned
  size_t pos = 0;         // where the next search for '<' begins

 private:
  std::string buffer_;
};

// s with the five named entities and numeric character references replaced;
// anything else, and an '&' with no ';' within 12 characters, stays as is.
// A literal CR LF or lone CR becomes LF, as XML reads line ends.
std::string decodeEntities(const std::string& s);

}  // namespace quern
