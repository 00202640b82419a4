// One line of editable text with a byte caret that steps over whole UTF-8
// characters: the cell editor, the command line and the console input.
#pragma once

#include <string>
#include <vector>

namespace quern {

struct LineEdit {
  std::string* text;
  size_t* caret;

  void clampCaret() const {
    if (*caret > text->size()) *caret = text->size();
  }
  size_t prevStart() const {  // start of the character before the caret
    size_t i = *caret;
    if (i == 0) return 0;
    --i;
    while (i > 0 && (uint8_t((*text)[i]) & 0xC0) == 0x80) --i;
    return i;
  }
  size_t nextEnd() const {  // end of the character at the caret
    size_t i = *caret;
    if (i >= text->size()) return text->size();
    ++i;
    while (i < text->size() && (uint8_t((*text)[i]) & 0xC0) == 0x80) ++i;
    return i;
  }
  void insert(const std::string& s) const {
    clampCaret();
    text->insert(*caret, s);
    *caret += s.size();
  }
  void backspace() const {
    clampCaret();
    size_t from = prevStart();
    text->erase(from, *caret - from);
    *caret = from;
  }
  void del() const {
    clampCaret();
    text->erase(*caret, nextEnd() - *caret);
  }
  void left() const {
    clampCaret();
    *caret = prevStart();
  }
  void right() const {
    clampCaret();
    *caret = nextEnd();
  }
  void home() const { *caret = 0; }
  void end() const { *caret = text->size(); }
};

// History browsing shared by the command line and the console: index -1
// means not browsing. Up steps back to older entries, never before the oldest.
inline void historyUp(const std::vector<std::string>& history, int* index, std::string* text, size_t* caret) {
  if (history.empty()) return;
  if (*index < 0)
    *index = int(history.size()) - 1;
  else if (*index > 0)
    --*index;
  *text = history[size_t(*index)];
  *caret = text->size();
}

// Down steps forward; past the newest entry browsing stops with an empty line.
inline void historyDown(const std::vector<std::string>& history, int* index, std::string* text, size_t* caret) {
  if (*index < 0) return;
  if (*index + 1 < int(history.size())) {
    ++*index;
    *text = history[size_t(*index)];
  } else {
    *index = -1;
    text->clear();
  }
  *caret = text->size();
}

// Appends a non-empty entry, keeping at most limit of the newest.
inline void historyAdd(std::vector<std::string>* history, const std::string& entry, size_t limit) {
  if (entry.empty()) return;
  history->push_back(entry);
  if (history->size() > limit) history->erase(history->begin(), history->begin() + (history->size() - limit));
}

}  // namespace quern
