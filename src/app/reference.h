// The window's keys, ":" commands, menus and settings as plain rows, read
// from the same tables the window runs on: the manual page is written from
// them, so it says what the program does.
#pragma once

#include <string>
#include <vector>

namespace quern {

struct ReferenceRow {
  std::string name;   // a key, a command's spellings, a menu item
  std::string usage;  // what may follow a command; a menu item's shortcut
  std::string what;   // one line
};

std::vector<ReferenceRow> commandReference();  // every ":" command, in matching order
std::vector<ReferenceRow> keyReference();      // the help page's keys
std::vector<ReferenceRow> menuReference();     // each menu: usage lists its items and their keys
// Every key each table of the window binds: name is the table, usage the keys.
std::vector<ReferenceRow> keyBindings();
// ":set" switches (each also with a "no" form) and keyed settings.
std::vector<std::string> switchNames();
std::vector<std::string> keySettingNames();

}  // namespace quern
