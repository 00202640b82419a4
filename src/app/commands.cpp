// The ":" command line's commands, the ":set" settings and recalculation.
#include "app/app.h"
#include "base/ascii.h"
#include "files/delimited.h"

namespace quern {

void App::exCommand(const std::string& line) {
  std::string text = trimCopy(line);
  if (text.empty()) return;
  size_t space = text.find(' ');
  std::string word = text.substr(0, space);
  if (word == "q!" || word == "quit!") {
    running = false;
  } else if (word == "q" || word == "quit") {
    if (sheet.dirty)
      note("unsaved changes -- :q! to discard, :wq to save");
    else
      running = false;
  } else {
    std::string arg = space == std::string::npos ? "" : trimCopy(text.substr(space + 1));
    fileCommand(word, arg);
  }
}

// The file commands, until the command table lands.
void App::fileCommand(const std::string& word, const std::string& arg) {
  std::string err;
  if (word == "w" || word == "write") {
    if (!arg.empty()) doSave(arg);
    else if (!sheet.path.empty()) doSave(sheet.path);
    else saveDialog();
  } else if (word == "wq" || word == "x") {
    writeAndQuit(arg);
  } else if (word == "e" || word == "edit" || word == "open" || word == "e!") {
    if (word == "e!") sheet.dirty = discardArmed = false;
    if (word == "e!" || confirmDiscard(":e")) {
      if (arg.empty()) openDialog();
      else doOpen(arg);
    }
  } else if (word == "new" || word == "new!") {
    if (word == "new!") sheet.dirty = discardArmed = false;
    if (word == "new!" || confirmDiscard(":new")) newSheet();
  } else if (word == "import") {
    if (arg.empty()) importDialog();
    else note(doImport(arg, &err) ? "imported " + arg : err);
  } else if (word == "csv" || word == "csvf" || word == "tsv") {
    if (arg.empty()) note("give a path: :" + word + " out.csv");
    else note(exportDelimited(sheet, arg, word == "tsv" ? '\t' : ',', word != "csvf", &err) ? "wrote " + arg : err);
  } else if (word == "xlsx" || word == "excel") {
    if (arg.empty()) note("give a path: :xlsx out.xlsx");
    else doSave(arg.size() > 5 && lowerAscii(arg.substr(arg.size() - 5)) == ".xlsx" ? arg : arg + ".xlsx");
  } else if (word == "pdf" || word == "print") {
    if (arg.empty()) pdfDialog();
    else doExportPdf(arg);
  } else {
    note(":" + word + " is not available yet");
  }
}

void App::applySetting(const std::string& setting) {
  std::string s = trimCopy(setting);
  if (s == "zen" || s == "nozen") {
    config.zen = s == "zen";
    config.save(prefFile("quern-sheets.cfg"));
    note(s);
    return;
  }
  note("set " + s + " is not available yet");
}

void App::recalcNow(bool full) {
  if (full) kernels.invalidate();
  dropPlotTextures();
  sheet.recalc();
  note(full ? "recalculated, memo cleared" : "recalculated");
}

}  // namespace quern
