// JSON: the reader for kernel answers and the two writers request lines are
// assembled from. The reader also takes "+1", ".5", "5." and the words NaN,
// nan, Infinity and -Infinity (read as null), since interpreters print them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quern::json {

struct Member;

// One node of a parsed document; every node has all fields and only those of
// its kind are filled. Members keep document order and duplicate keys.
struct Value {
  enum class Kind { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  // A vector of a type still incomplete here is allowed, a pair of one is not.
  std::vector<Member> members;

  // The first member named key (Object only); nullptr otherwise.
  const Value* get(const std::string& key) const;
  double numberOr(double fallback) const;  // Bool counts as 1 or 0
  std::string stringOr(const std::string& fallback) const;
  bool boolOr(bool fallback) const;  // a Number is true unless 0
};

// One key and its value in an Object, named as the pair it stands for.
struct Member {
  std::string first;
  Value second;
};

// Parses exactly one value with nothing but whitespace after it. On false
// *err holds the message and *out must not be used.
bool parse(const std::string& text, Value* out, std::string* err);

// Appends text as a string literal; only '"', '\' and bytes below 32 are escaped.
void writeString(const std::string& text, std::string* out);
// Appends x with 17 significant digits, or null when it is not finite.
void writeNumber(double x, std::string* out);

}  // namespace quern::json
