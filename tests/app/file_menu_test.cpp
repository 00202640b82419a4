// The File and Edit menus' file and clipboard items reach the same
// operations as the keys and commands: each item's dialog with its filters
// and proposed path, and the clipboard items.
#include <mutex>

#include "app/chrome_support.h"

namespace quern::testing {
namespace {

std::mutex menuShownLock;
std::vector<ShownDialog> menuShown;

void recordMenuDialog(const ShownDialog& d) {
  std::lock_guard<std::mutex> lock(menuShownLock);
  menuShown.push_back(d);
}

class FileMenu : public ChromeHarness {
 protected:
  void SetUp() override {
    ChromeHarness::SetUp();
    menuShown.clear();
    interceptDialogs(recordMenuDialog);
  }
  // Cancels the dialog the last item showed, as the user would.
  void cancel() {
    ShownDialog d = menuShown.back();
    d.callback(d.userdata, "");
    pass();
  }
};

TEST_F(FileMenu, DialogItemsShowTheirDialogs) {
  ASSERT_TRUE(start());
  frame();
  std::string saved = path("book.qusheet");
  app().doSave(saved);
  struct Case {
    const char* item;
    bool save;
    const char* firstFilter;
    std::string proposed;
  };
  const Case cases[] = {
      {"Open...", false, "quern sheet", ""},
      {"Save as...", true, "quern sheet", saved},
      {"Print to PDF...", true, "PDF", path("book.pdf")},
      {"Open Excel...", false, "Excel workbook", ""},
      {"Save as Excel...", true, "Excel workbook", path("book.xlsx")},
      {"Import csv...", false, "Delimited", ""},
      {"Export values...", true, "csv", ""},
      {"Export formulas...", true, "csv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    size_t before = menuShown.size();
    chooseItem(0, c.item);
    ASSERT_EQ(menuShown.size(), before + 1);
    const ShownDialog& d = menuShown.back();
    EXPECT_EQ(d.save, c.save);
    ASSERT_FALSE(d.filters.empty());
    EXPECT_EQ(d.filters[0].name, c.firstFilter);
    EXPECT_EQ(d.filters.back().name, "All files");
    EXPECT_EQ(d.proposed, c.proposed);
    cancel();
  }
}

TEST_F(FileMenu, EditItemsCutCopyAndPaste) {
  ASSERT_TRUE(start());
  frame();
  app().put(Ref{0, 0}, "=2*3");
  chooseItem(1, "Copy values");
  EXPECT_EQ(clipboardText(), "6\n");
  chooseItem(1, "Copy");
  EXPECT_EQ(clipboardText(), "=2*3\n");
  chooseItem(1, "Cut");
  EXPECT_EQ(app().sheet.input(Ref{0, 0}), "");
  app().moveTo(Ref{2, 1}, false);
  chooseItem(1, "Paste");
  EXPECT_EQ(app().sheet.input(Ref{2, 1}), "=2*3");
  EXPECT_EQ(app().status, "pasted 1 cells");
}

// Text typed into a cell and not yet entered is work the Quit item guards,
// as ctrl Q and the close button do.
TEST_F(FileMenu, QuitWithAnOpenEditKeepsTheWindowAndTheEdit) {
  ASSERT_TRUE(start());
  frame();
  pushText("draft");
  pass();
  chooseItem(0, "Quit");
  EXPECT_TRUE(app().running);
  EXPECT_EQ(app().mode, kModeEdit);
  EXPECT_EQ(app().editText, "draft");
  EXPECT_EQ(app().status, "unsaved changes -- :q! to discard, :wq to save");
}

}  // namespace
}  // namespace quern::testing
