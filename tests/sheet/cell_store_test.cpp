// A column keeps no row list while its rows run on without a gap; these
// tests hold the store to a plain sorted map through every kind of change.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "sheet/cell_store.h"

namespace quern {
namespace {

using Model = std::map<int32_t, std::string>;

void expectSame(const CellStore& store, const Model& model, int32_t col, const std::string& step) {
  SCOPED_TRACE(step);
  ASSERT_GT(store.columns().size(), size_t(col));
  const CellStore::Column& c = store.columns()[size_t(col)];
  ASSERT_EQ(c.size(), model.size());
  size_t i = 0;
  for (const auto& [row, text] : model) {
    ASSERT_EQ(c.row(i), row) << "entry " << i;
    EXPECT_EQ(store.input(c.slots[i]), text) << "row " << row;
    ++i;
  }
  for (int32_t row = -1; row < 80; ++row) {
    const size_t expected = size_t(std::distance(model.begin(), model.lower_bound(row)));
    EXPECT_EQ(c.firstFrom(row), expected) << "row " << row;
    EXPECT_EQ(c.indexOf(row), model.count(row) ? expected : c.size()) << "row " << row;
    const CellStore::Slot* slot = store.find(row, col);
    ASSERT_EQ(slot != nullptr, model.count(row) == 1) << "row " << row;
    if (slot) {
      EXPECT_EQ(store.input(*slot), model.at(row));
    }
  }
}

void put(CellStore& store, Model& model, int32_t row, int32_t col, const std::string& text) {
  CellStore::Slot& slot = store.insert(row, col);
  store.setInput(slot, text);
  store.setConstant(slot);
  model[row] = text;
}

// Runs in order, prepends, appends past a gap, erasures at either end and in
// the middle, block erasures: the moves between a run and a list.
TEST(CellStoreColumn, MatchesASortedMapUnderRandomChanges) {
  std::mt19937 random(19);
  for (int round = 0; round < 40; ++round) {
    CellStore store;
    Model model;
    const int32_t col = round % 3;
    for (int step = 0; step < 120; ++step) {
      const int kind = int(random() % 6);
      const std::string name = "round " + std::to_string(round) + " step " + std::to_string(step);
      if (kind == 0 || model.empty()) {  // the next row down
        int32_t row = model.empty() ? int32_t(random() % 40) : model.rbegin()->first + 1;
        put(store, model, row, col, "n" + std::to_string(step));
      } else if (kind == 1 && model.begin()->first > 0) {  // the row above
        put(store, model, model.begin()->first - 1, col, "p" + std::to_string(step));
      } else if (kind == 2) {  // anywhere, maybe over a stored row
        put(store, model, int32_t(random() % 70), col, std::to_string(step));
      } else if (kind == 3) {  // one row, maybe absent
        int32_t row = int32_t(random() % 70);
        EXPECT_EQ(store.erase(row, col), model.erase(row) == 1) << name;
      } else if (kind == 4) {  // the first or the last
        auto it = random() % 2 ? model.begin() : std::prev(model.end());
        EXPECT_TRUE(store.erase(it->first, col));
        model.erase(it);
      } else {  // a block of rows, some absent, or every row of it
        std::vector<int32_t> rows;
        int32_t from = int32_t(random() % 60), to = from + int32_t(random() % 15);
        const bool whole = random() % 2;
        for (int32_t r = from; r <= to; ++r)
          if (whole || random() % 4) rows.push_back(r);
        store.eraseRows(col, rows);
        for (int32_t r : rows) model.erase(r);
      }
      expectSame(store, model, col, name);
      EXPECT_EQ(store.size(), model.size());
    }
  }
}

// A column filled in order takes no room for its rows; a gap adds the list,
// and closing the gap gives it back.
TEST(CellStoreColumn, ARunKeepsNoRowList) {
  CellStore store;
  Model model;
  for (int32_t r = 0; r < 20000; ++r) put(store, model, r, 0, std::to_string(r));
  const size_t run = store.bytes();
  put(store, model, 20010, 0, "past a gap");
  const size_t listed = store.bytes();
  EXPECT_GE(listed, run + 20000 * sizeof(int32_t));
  ASSERT_TRUE(store.erase(20010, 0));
  model.erase(20010);
  EXPECT_LE(store.bytes(), run);
  expectSame(store, model, 0, "gap closed");
  EXPECT_EQ(store.input(*store.find(19999, 0)), "19999");
}


// An input handed back to the store while it still lies in the pool (a
// cell set again to its own input, or to a piece of another's): the pool
// may move while it grows, and the text must be read before it does.
TEST(CellStoreColumn, InputsTakenFromThePoolItself) {
  const size_t kLong = CellStore::kSharedInputBytes;
  const struct {
    const char* what;
    size_t length;  // of the first cell's input
    size_t from, count;  // the piece of it the second cell is given
    bool sameCell;       // the first cell itself is given it
  } cases[] = {
      {"a long input set again on its own cell", kLong + 5, 0, kLong + 5, true},
      {"a long input without its last bytes", kLong + 5, 0, kLong + 2, false},
      {"a long piece from inside", 3 * kLong, 7, 2 * kLong, false},
      {"a short piece of a long input", kLong + 5, 3, 100, false},
      {"a short input set again on its own cell", 100, 0, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CellStore store;
    std::string expected;
    for (int32_t row = 0; row < 64; ++row) {  // every round grows the pool: it moves now and then
      std::string text(c.length, char('a' + row % 26));
      for (size_t i = 0; i < text.size(); i += 97) text[i] = char('0' + (row + i) % 10);
      CellStore::Slot& first = store.insert(2 * row, 0);
      store.setInput(first, text);
      expected = text.substr(c.from, c.count);
      CellStore::Slot& target = c.sameCell ? first : store.insert(2 * row + 1, 0);
      store.setInput(target, store.input(*store.find(2 * row, 0)).substr(c.from, c.count));
      ASSERT_EQ(store.input(*store.find(c.sameCell ? 2 * row : 2 * row + 1, 0)), expected) << "row " << row;
    }
  }
}

// A long input in many cells is kept once, and stays right through erasures,
// replacements and the pool's compactions. (The model points at its texts:
// copying them would cost more than the store.)
TEST(CellStoreColumn, LongInputsAreKeptOnce) {
  std::vector<std::string> texts = {std::string(100000, 'a'), std::string(100000, 'b'), std::string(2000, 'c')};
  for (int i = 0; i < 100; ++i) texts.push_back(std::to_string(i));
  // Texts used once, erased to make the pool compact itself.
  for (int i = 0; i < 40; ++i) texts.push_back(std::string(100000, char('A' + i)));
  CellStore store;
  std::map<int32_t, const std::string*> model;
  auto set = [&](int32_t row, const std::string& text) {
    CellStore::Slot& slot = store.insert(row, 0);
    store.setInput(slot, text);
    store.setConstant(slot);
    model[row] = &text;
  };
  for (int32_t r = 0; r < 2000; ++r) set(r, texts[0]);
  EXPECT_LT(store.bytes(), size_t(200000) + 2000 * 64);
  EXPECT_EQ(store.inputBytes(), texts[0].size() + 8);
  std::mt19937 random(24);
  for (int step = 0; step < 4000; ++step) {
    const int32_t row = int32_t(random() % 2200);
    if (random() % 4 == 0) {
      EXPECT_EQ(store.erase(row, 0), model.erase(row) == 1);
    } else {
      set(row, texts[random() % 2 ? random() % 3 : 3 + random() % 100]);
    }
    if (step % 400 == 0) {
      for (int i = 0; i < 40; ++i) set(5000 + i, texts[103 + size_t(i)]);
      for (int i = 0; i < 40; ++i) EXPECT_TRUE(store.erase(5000 + i, 0) && model.erase(5000 + i));
    }
  }
  ASSERT_EQ(store.size(), model.size());
  for (const auto& [row, text] : model) {
    const CellStore::Slot* slot = store.find(row, 0);
    ASSERT_NE(slot, nullptr) << row;
    EXPECT_TRUE(store.input(*slot) == *text) << row;
  }
  EXPECT_LE(store.inputBytes(), 202000 + 3 * 8 + 2200 * 2);  // each long text once
  EXPECT_LT(store.bytes(), size_t(4) << 20);  // compacted: 40 MB went through it
  std::vector<int32_t> all;
  for (const auto& [row, text] : model) all.push_back(row);
  store.eraseRows(0, all);
  set(5, texts[1]);
  EXPECT_TRUE(store.input(*store.find(5, 0)) == texts[1]);
  EXPECT_EQ(store.inputBytes(), texts[1].size() + 8);
}

}  // namespace
}  // namespace quern
