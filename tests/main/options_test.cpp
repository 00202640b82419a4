/*
 * Tests command-line parsing: decideMode picks the run mode from argv, and scanArguments fills
 * Options with option values and the file name. Args builds an argv with the program name in
 * front, as a program receives it. In these cases the first of --help and a headless option
 * decides the mode, and an option that takes a value takes the next argument whatever it looks
 * like. An unrecognised form such as "--eval=1" leaves the run windowed.
 */
#include <gtest/gtest.h>

#include "main/options.h"

namespace quern {
namespace {

// pointers holds each string's data(), so strings must not change after construction or the
// pointers would dangle.
struct Args {
  explicit Args(std::vector<std::string> list) : strings(std::move(list)) {
    strings.insert(strings.begin(), "quern-sheets");
    for (auto& s : strings) pointers.push_back(s.data());
  }
  int argc() const { return int(pointers.size()); }
  char** argv() { return pointers.data(); }
  std::vector<std::string> strings;
  std::vector<char*> pointers;
};

TEST(Options, ModeDecision) {
  struct Case { std::vector<std::string> args; RunMode mode; } cases[] = {
      {{}, RunMode::Windowed},
      {{"book.qusheet"}, RunMode::Windowed},
      {{"--formulas", "book.qusheet"}, RunMode::Windowed},
      {{"--no-splash"}, RunMode::Windowed},
      {{"--help", "--check", "x"}, RunMode::Help},
      {{"-h"}, RunMode::Help},
      {{"--check", "--help", "x"}, RunMode::Headless},
      {{"x", "--eval"}, RunMode::Headless},
      {{"--xlsx"}, RunMode::Headless},
      {{"--to-excel", "=1"}, RunMode::Headless},
      {{"--from-excel", "=1"}, RunMode::Headless},
      {{"--functions"}, RunMode::Headless},
      {{"--repl"}, RunMode::Headless},
      {{"--pdf", "o.pdf"}, RunMode::Headless},
      {{"--csv", "o.csv"}, RunMode::Headless},
      {{"--eval=1"}, RunMode::Windowed},
  };
  for (auto& c : cases) {
    Args a(c.args);
    // PrintToString labels a failing case with its argument list.
    EXPECT_EQ(decideMode(a.argc(), a.argv()), c.mode) << ::testing::PrintToString(c.args);
  }
}

// The help names every option but itself, and the table's headless flag is
// what the mode decision goes by; an option with a value takes it.
TEST(Options, EveryDocumentedOptionIsInTheHelpAndDecidesAsDocumented) {
  int count = 0;
  const OptionDoc* docs = optionDocs(&count);
  ASSERT_GT(count, 0);
  std::string help = helpText();
  for (int i = 0; i < count; ++i) {
    const OptionDoc& d = docs[i];
    std::string name = d.name;
    bool named = false;
    // The name must sit between a space or "[" and a space, newline or "]", so a longer option
    // that merely starts with it does not count.
    for (const char* before : {" ", "["})
      for (const char* after : {" ", "\n", "]"})
        named = named || help.find(before + name + after) != std::string::npos;
    // --help is the one option the help text need not name.
    EXPECT_TRUE(named || name == "--help") << name;
    Args a({name});
    RunMode expected = name == "--help" ? RunMode::Help : d.headless ? RunMode::Headless : RunMode::Windowed;
    EXPECT_EQ(decideMode(a.argc(), a.argv()), expected) << name;
    // A non-empty value string marks an option that takes a value. --repl is skipped because its
    // value is optional. The two scans check that the value is consumed and not taken as the file.
    if (*d.value && name != "--repl") {
      Args withValue({name, "value", "file.qusheet"});
      EXPECT_EQ(scanArguments(withValue.argc(), withValue.argv()).file, "file.qusheet") << name;
      Args valueOnly({name, "value"});
      EXPECT_EQ(scanArguments(valueOnly.argc(), valueOnly.argv()).file, "") << name;
    }
  }
}

TEST(Options, ScanTakesValuesAndTheLastFile) {
  Args a({"a.qusheet", "--eval", "=1+1", "--csv", "out.csv", "--formulas", "--check", "--pdf",
          "o.pdf", "--xlsx", "o.xlsx", "--to-excel", "=SD(A1:A3)", "--from-excel", "=STDEV(A1)",
          "--functions", "b.csv", "--no-splash", ""});
  // The file is the last plain argument, b.csv: a.qusheet is replaced, and the trailing empty
  // argument does not count.
  Options o = scanArguments(a.argc(), a.argv());
  EXPECT_EQ(o.eval, "=1+1");
  EXPECT_EQ(o.csvPath, "out.csv");
  EXPECT_TRUE(o.formulas);
  EXPECT_TRUE(o.check);
  EXPECT_EQ(o.pdfPath, "o.pdf");
  EXPECT_EQ(o.xlsxPath, "o.xlsx");
  EXPECT_EQ(o.toExcel, "=SD(A1:A3)");
  EXPECT_EQ(o.fromExcel, "=STDEV(A1)");
  EXPECT_TRUE(o.functions);
  // replLang stays unset without --repl.
  EXPECT_FALSE(o.replLang.has_value());
  EXPECT_EQ(o.file, "b.csv");
}

TEST(Options, ValueTakenEvenWhenItLooksLikeAnOption) {
  Args a({"--eval", "--check"});
  Options o = scanArguments(a.argc(), a.argv());
  // "--check" is consumed as the eval value, so check stays false.
  EXPECT_EQ(o.eval, "--check");
  EXPECT_FALSE(o.check);
}

TEST(Options, LastOptionWithoutValueTakesNothing) {
  Args a({"x.qusheet", "--eval"});
  Options o = scanArguments(a.argc(), a.argv());
  // --eval at the end has nothing to take, so eval stays unset and x.qusheet remains the file.
  EXPECT_FALSE(o.eval.has_value());
  EXPECT_EQ(o.file, "x.qusheet");
}

TEST(Options, ReplLanguage) {
  struct Case { std::vector<std::string> args; std::string lang; std::string file; bool check; } cases[] = {
      {{"--repl"}, "r", "", false},
      {{"--repl", "py"}, "py", "", false},
      {{"--repl", "--check", "x"}, "r", "x", true},
      {{"--repl", "julia", "x"}, "julia", "x", false},
  };
  // In these cases --repl takes a following word as the language but not "--check", falls back to
  // "r", and leaves a later word as the file.
  for (auto& c : cases) {
    Args a(c.args);
    Options o = scanArguments(a.argc(), a.argv());
    EXPECT_EQ(o.replLang, c.lang);
    EXPECT_EQ(o.file, c.file);
    EXPECT_EQ(o.check, c.check);
  }
}

}  // namespace
}  // namespace quern
