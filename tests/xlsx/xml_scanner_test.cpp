#include "xlsx/xml_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quern {
namespace {

// Every tag of a document as "name", "/name" or "name/", with its text.
struct Seen {
  std::string tag;
  std::string text;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> scanAll(const std::string& xml) {
  Scanner scanner(xml);
  Tag tag;
  std::vector<Seen> seen;
  while (scanner.next(&tag)) {
    std::string shown = (tag.closing ? "/" : "") + std::string(tag.name) + (tag.selfClosing ? "/" : "");
    seen.push_back({shown, std::string(scanner.text)});
  }
  return seen;
}

void PrintTo(const Seen& s, std::ostream* os) { *os << "{" << s.tag << ", " << s.text << "}"; }

TEST(DecodeEntities, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "plain"},
      {"&#x41;&#66;&amp;&foo;", "AB&&foo;"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&#X41;", "A"},
      {"a & b; c", "a & b; c"},             // "& b" is not a name we know
      {"&abcdefghijk;", "&abcdefghijk;"},    // ';' 12 after '&': unknown name
      {"&#65xyz;", "A"},                     // trailing junk is ignored
      {"&#xE9;", "\xC3\xA9"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x110000;&#1114112;", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond Unicode: the replacement character
      {"&", "&"},
      {"&amp", "&amp"},
      {"x&#1234567890123;", "x&#1234567890123;"},  // ';' 14 after '&'
      // Line ends as XML reads them: literal CR LF and a lone CR are LF; a
      // CR written as a reference stays.
      {"a\r\nb\rc\n", "a\nb\nc\n"},
      {"a&#13;&#10;b&#xD;", "a\r\nb\r"},
      {"\r\r\n&amp;", "\n\n&"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeEntities(c.in), c.out) << c.in;
  // Character 0 (a bare number sign reads as 0) and surrogates are no
  // characters: they decode to the replacement character, never to bytes
  // that are not UTF-8.
  for (const char* in : {"&#;", "&#0;", "&#xD800;", "&#xDFFF;", "&#55296;"})
    EXPECT_EQ(decodeEntities(in), "\xEF\xBF\xBD") << in;
}

TEST(Scanner, TagsTextAndFlags) {
  std::vector<Seen> want = {
      {"a", "\n"}, {"b/", "x"}, {"/a", "y&z"}, {"c", ""},
  };
  EXPECT_EQ(scanAll("<?xml version=\"1.0\"?>\n<a>x<b/>y&amp;z</a><x:c>"), want);
}

TEST(Scanner, TextLineEndsAreLineFeeds) {
  std::vector<Seen> want = {{"t", ""}, {"/t", "two\nlines\n"}, {"t", "\n"}, {"/t", "x\ry"}};
  EXPECT_EQ(scanAll("<t>two\r\nlines\r</t>\r\n<t>x&#13;y</t>"), want);
}

TEST(Scanner, CommentsDeclarationsAndCdataDropText) {
  // Text before a comment is lost; CDATA never arrives as text.
  EXPECT_EQ(scanAll("<v>12<!-- c -->3</v>"), (std::vector<Seen>{{"v", ""}, {"/v", "3"}}));
  EXPECT_EQ(scanAll("<v><![CDATA[hi]]></v>"), (std::vector<Seen>{{"v", ""}, {"/v", ""}}));
  EXPECT_EQ(scanAll("<!DOCTYPE x><a/>"), (std::vector<Seen>{{"a/", ""}}));
  EXPECT_EQ(scanAll("<!-- never closed <a/>"), std::vector<Seen>{});
}

TEST(Scanner, StopsAtUnfinishedDocuments) {
  EXPECT_EQ(scanAll("<a>text<"), (std::vector<Seen>{{"a", ""}}));
  EXPECT_EQ(scanAll("<a><b x=\"1"), (std::vector<Seen>{{"a", ""}}));
  EXPECT_EQ(scanAll("<a><b"), (std::vector<Seen>{{"a", ""}}));
  EXPECT_EQ(scanAll("no tags at all"), std::vector<Seen>{});
  EXPECT_EQ(scanAll(""), std::vector<Seen>{});
}

TEST(Scanner, QuotedGreaterThanDoesNotEndATag) {
  Tag tag;
  std::string xml = "<f a=\"x>y\" b='p\"q>'/>";
  Scanner scanner(xml);
  ASSERT_TRUE(scanner.next(&tag));
  EXPECT_TRUE(tag.selfClosing);
  EXPECT_EQ(tag.attrOr("a", "-"), "x>y");
  EXPECT_EQ(tag.attrOr("b", "-"), "p\"q>");
  EXPECT_FALSE(scanner.next(&tag));
}

TEST(Scanner, Attributes) {
  std::string xml =
      "<sheet name=\"A &amp; B\" r:id = 'rId7' xml:space=\"preserve\" bare next=x last=\"ok\""
      " name=\"second\">";
  Scanner scanner(xml);
  Tag tag;
  ASSERT_TRUE(scanner.next(&tag));
  using Attrs = std::vector<std::pair<std::string_view, std::string_view>>;
  EXPECT_EQ(tag.attrs, (Attrs{{"name", "A & B"}, {"id", "rId7"}, {"space", "preserve"},
                              {"last", "ok"}, {"name", "second"}}));
  EXPECT_EQ(tag.attrOr("name", "-"), "A & B");  // the first one wins
  EXPECT_EQ(tag.attrOr("missing", "-"), "-");

  // Several decoded values share the tag's buffer; each keeps its own text
  // however the buffer grew after it, and the next tag starts afresh.
  Scanner two("<x a=\"&amp;1\" b=\"p\" c=\"&lt;&#x10437;&gt;\" d=\"&quot;\"/><y e=\"&amp;&amp;\"/>");
  ASSERT_TRUE(two.next(&tag));
  EXPECT_EQ(tag.attrs, (Attrs{{"a", "&1"}, {"b", "p"}, {"c", "<\xF0\x90\x90\xB7>"}, {"d", "\""}}));
  ASSERT_TRUE(two.next(&tag));
  EXPECT_EQ(tag.attrs, (Attrs{{"e", "&&"}}));
}

TEST(Scanner, NumbersFromAttributes) {
  std::string xml = "<col min=\"2\" width=\"10.5\" junk=\"abc\"/>";
  Scanner scanner(xml);
  Tag tag;
  ASSERT_TRUE(scanner.next(&tag));
  EXPECT_EQ(tag.num("min", 1), 2);
  EXPECT_EQ(tag.num("width", 0), 10.5);
  EXPECT_EQ(tag.num("junk", 7), 0);
  EXPECT_EQ(tag.num("max", 7), 7);
}

TEST(Scanner, DeepNestingIsJustTags) {
  std::string xml;
  for (int i = 0; i < 200000; ++i) xml += "<a>";
  Scanner scanner(xml);
  Tag tag;
  int count = 0;
  while (scanner.next(&tag)) ++count;
  EXPECT_EQ(count, 200000);
}

TEST(Scanner, EmptyAndOddTags) {
  EXPECT_EQ(scanAll("<>< /><//>"), (std::vector<Seen>{{"", ""}, {"/", ""}, {"//", ""}}));
  EXPECT_EQ(scanAll("<a\tb=\"1\"/>"), (std::vector<Seen>{{"a/", ""}}));
}

}  // namespace
}  // namespace quern
