// The scanner searches for '<' with memchr and cuts tags by hand; it never
// recurses, so neither depth nor size of a document can exhaust the stack.
#include "xlsx/xml_scanner.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/utf8.h"
#include "base/ascii.h"
#include "base/numbers.h"

namespace quern {
namespace {

constexpr size_t kMaxEntityLength = 12;  // from '&' to ';'

struct NamedEntity {
  const char* name;
  char text;
};
constexpr NamedEntity kNamedEntities[] = {
    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''},
};


std::string_view withoutPrefix(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Appends the reference's meaning; false when the name means nothing.
bool decodeOne(std::string_view name, std::string* out) {
  for (const NamedEntity& e : kNamedEntities) {
    if (name == e.name) {
      out->push_back(e.text);
      return true;
    }
  }
  if (name.empty() || name[0] != '#') return false;
  std::string digits(name.substr(1));
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    digits.erase(0, 1);
    base = 16;
  }
  long long value = leadingInteger(digits, base);
  unsigned long code = value < 0 ? 0xFFFD : (unsigned long)value;
  // Surrogates and NUL are no characters; their bytes would not be UTF-8.
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
  appendUtf8(code, out);
  return true;
}

// Whether decodeInto would change anything (two memchr scans: faster than
// one search for either character).
bool needsDecoding(std::string_view s) {
  return s.find('&') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

// Entities decoded, and line ends as XML reads them: a literal CR LF or a
// lone CR is one LF (a CR written as a character reference stays).
void decodeInto(std::string_view s, std::string* out) {
  if (!needsDecoding(s)) {
    out->append(s);
    return;
  }
  out->reserve(out->size() + s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 == s.size() || s[i + 1] != '\n') out->push_back('\n');
      continue;
    }
    if (s[i] != '&') {
      out->push_back(s[i]);
      continue;
    }
    std::string_view window = s.substr(i + 1, kMaxEntityLength);
    size_t semi = window.find(';');
    if (semi != std::string_view::npos && decodeOne(window.substr(0, semi), out)) {
      i += semi + 1;
    } else {
      out->push_back('&');
    }
  }
}

size_t skipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// The attributes of a tag's content from i on. Values with entities are
// decoded into the tag's buffer, and pointed at once it stops growing.
void readAttributes(std::string_view s, size_t i, Tag* tag) {
  struct Span {
    size_t attr, start, length;  // where in decoded an attribute's value is
  };
  std::vector<Span> spans;
  while (true) {
    i = skipBlanks(s, i);
    if (i >= s.size()) break;
    size_t start = i;
    while (i < s.size() && !isBlank(s[i]) && s[i] != '=') ++i;
    std::string_view name = s.substr(start, i - start);
    i = skipBlanks(s, i);
    if (i >= s.size()) break;
    if (s[i] != '=') continue;  // a name without a value is dropped
    i = skipBlanks(s, i + 1);
    if (i >= s.size()) break;
    char quote = s[i];
    if (quote != '"' && quote != '\'') continue;
    size_t end = s.find(quote, i + 1);
    if (end == std::string_view::npos) end = s.size();
    std::string_view value = s.substr(i + 1, end - i - 1);
    if (needsDecoding(value)) {
      size_t at = tag->decoded.size();
      decodeInto(value, &tag->decoded);
      spans.push_back({tag->attrs.size(), at, tag->decoded.size() - at});
      value = std::string_view();  // pointed at below
    }
    tag->attrs.emplace_back(withoutPrefix(name), value);
    i = end + 1;
  }
  for (const Span& span : spans)
    tag->attrs[span.attr].second = std::string_view(tag->decoded).substr(span.start, span.length);
}

// Offset of the '>' that ends the tag opened at lt, skipping quoted
// stretches; npos when the document ends first.
size_t tagEnd(std::string_view xml, size_t lt) {
  for (size_t i = lt + 1; i < xml.size(); ++i) {
    char c = xml[i];
    if (c == '>') return i;
    if (c == '"' || c == '\'') {
      i = xml.find(c, i + 1);
      if (i == std::string::npos) return i;
    }
  }
  return std::string::npos;
}

// Just past the next occurrence of marker at or after from, or the end.
size_t pastNext(std::string_view xml, const char* marker, size_t from) {
  size_t at = xml.find(marker, from);
  return at == std::string::npos ? xml.size() : at + std::strlen(marker);
}

}  // namespace

double Tag::num(std::string_view name, double def) const {
  for (const auto& attr : attrs)
    if (attr.first == name) return leadingNumber(attr.second);
  return def;
}

std::string_view Tag::attrOr(std::string_view name, std::string_view def) const {
  for (const auto& attr : attrs)
    if (attr.first == name) return attr.second;
  return def;
}

bool Tag::has(std::string_view name) const {
  for (const auto& attr : attrs)
    if (attr.first == name) return true;
  return false;
}

bool Scanner::next(Tag* tag) {
  const std::string_view doc = xml;
  while (true) {
    text = std::string_view();
    if (pos >= doc.size()) return false;
    const void* hit = std::memchr(doc.data() + pos, '<', doc.size() - pos);
    if (!hit) return false;
    size_t lt = size_t(static_cast<const char*>(hit) - doc.data());
    if (lt > pos) {
      text = doc.substr(pos, lt - pos);
      if (needsDecoding(text)) {
        buffer_.clear();
        decodeInto(text, &buffer_);
        text = buffer_;
      }
    }
    if (doc.compare(lt, 4, "<!--") == 0) {
      pos = pastNext(doc, "-->", lt + 4);
      continue;
    }
    if (lt + 1 >= doc.size()) return false;
    if (doc[lt + 1] == '?' || doc[lt + 1] == '!') {
      pos = pastNext(doc, ">", lt + 2);
      continue;
    }
    size_t gt = tagEnd(doc, lt);
    if (gt == std::string::npos) return false;
    std::string_view content = doc.substr(lt + 1, gt - lt - 1);
    pos = gt + 1;
    tag->name = std::string_view();
    tag->attrs.clear();
    tag->decoded.clear();
    tag->closing = tag->selfClosing = false;
    if (!content.empty() && content.front() == '/') {
      tag->closing = true;
      content.remove_prefix(1);
    }
    if (!content.empty() && content.back() == '/') {
      tag->selfClosing = true;
      content.remove_suffix(1);
    }
    size_t nameEnd = 0;
    while (nameEnd < content.size() && !isBlank(content[nameEnd])) ++nameEnd;
    tag->name = withoutPrefix(content.substr(0, nameEnd));
    readAttributes(content, nameEnd, tag);
    return true;
  }
}

std::string decodeEntities(const std::string& s) {
  if (!needsDecoding(s)) return s;
  std::string out;
  decodeInto(s, &out);
  return out;
}

}  // namespace quern
