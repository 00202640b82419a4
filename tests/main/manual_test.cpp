// The manual page: roff escaping, the page as man renders it (no warnings,
// every option, exit code, command and menu item there), and the exit code
// table against the codes the program returns.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/app.h"
#include "app/reference.h"
#include "main/exit_code.h"
#include "main/manual.h"
#include "main/options.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

TEST(Manual, RoffTextEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain words", "plain words"},
      {"--eval", "\\-\\-eval"},
      {"a\\b", "a\\eb"},
      {".hidden", "\\&.hidden"},
      {"'quoted'", "\\&'quoted'"},
      {"mid.dle 'x'", "mid.dle 'x'"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(roffText(in), out) << in;
}

TEST(Manual, ExitCodesAreEachDocumentedOnce) {
  int count = 0;
  const ExitCodeDoc* docs = exitCodeDocs(&count);
  std::set<int> codes;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(codes.insert(int(docs[i].code)).second) << int(docs[i].code);
    EXPECT_NE(std::string(docs[i].meaning), "");
  }
  // 0 to 13, and the window's own two are the same numbers.
  EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  EXPECT_EQ(int(ExitCode::NoWindow), kExitNoWindow);
  EXPECT_EQ(int(ExitCode::NoFonts), kExitNoFonts);
}

TEST(Manual, EveryTableRowIsDocumented) {
  for (const ReferenceRow& r : commandReference()) EXPECT_NE(r.what, "") << r.name;
  for (const ReferenceRow& r : keyBindings()) EXPECT_NE(r.usage, "") << r.name;
  for (const ReferenceRow& r : menuReference()) EXPECT_NE(r.usage, "") << r.name;
  EXPECT_FALSE(switchNames().empty());
  EXPECT_FALSE(keySettingNames().empty());
}

// What man makes of the page: no complaint from the formatter, and the
// things a reader looks for, as they read on screen.
using ManualPage = testing::ScratchDirTest;

TEST_F(ManualPage, RendersCleanlyAndCoversTheProgram) {
  std::string page = write("quern-sheets.1", manualPage());
  testing::ProgramSpec spec;
  spec.program = "/usr/bin/man";
  spec.args = {"--warnings=all", "-l", page};
  spec.env = {{"MANWIDTH", "100"}, {"MAN_KEEP_FORMATTING", ""}, {"MANPAGER", "cat"}, {"PAGER", "cat"},
              {"LC_ALL", "C.UTF-8"}};
  auto run = testing::runProgram(spec);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Bold and underline overstrikes out of the way, and every run of spaces,
  // tabs and line ends (justified, wrapped text) read as one space.
  auto squeeze = [](const std::string& in) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
      char c = in[i];
      if (i + 1 < in.size() && in[i + 1] == '\b') {
        ++i;
        continue;
      }
      if (c != ' ' && c != '\t' && c != '\n')
        out += c;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    }
    return out;
  };
  std::string text = squeeze(run.out);
  auto has = [&](const std::string& s) { return text.find(squeeze(s)) != std::string::npos; };
  for (const char* heading : {"SYNOPSIS", "OPTIONS", "EXIT STATUS", "KEYS", "MENUS", "COMMANDS", "SETTINGS",
                              "KERNELS", "FUNCTIONS", "FILES"})
    EXPECT_TRUE(has(heading)) << heading;
  int count = 0;
  const OptionDoc* options = optionDocs(&count);
  for (int i = 0; i < count; ++i) EXPECT_TRUE(has(options[i].name)) << options[i].name;
  for (const ReferenceRow& r : commandReference()) EXPECT_TRUE(has(r.name)) << r.name;
  for (const ReferenceRow& r : menuReference()) EXPECT_TRUE(has(r.name)) << r.name;
  for (const char* line : {"quern-sheets --xlsx out.xlsx file.qusheet", "python_path = python",
                           "ctrl Q", "SLOPE(", "the XLSX file could not be written", "Copy values (ctrl shift C)"})
    EXPECT_TRUE(has(line)) << line;
}

}  // namespace
}  // namespace quern
