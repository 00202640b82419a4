/*
 * Builds the roff source of the manual page: a title line, then each section of kSections in
 * order, each filled by its writer. The writers draw their text from the same tables the program
 * uses for help, options, exit codes, key and menu references, commands, settings and built-ins.
 * Each writer only appends to the one shared string. Text is passed through roffText so that roff
 * reads it literally.
 */
#include "main/manual.h"

#include <string_view>

#include "app/reference.h"
#include "base/version.h"
#include "config/config.h"
#include "formula/eval.h"
#include "main/exit_code.h"
#include "main/options.h"

namespace quern {

namespace {

// One paragraph tagged with a bold term: the form every list here takes.
void tagged(std::string* out, const std::string& term, const std::string& rest, const std::string& body) {
  *out += ".TP\n\\fB" + roffText(term) + "\\fR";
  // The value placeholder, when there is one, follows the term in italics; an empty rest adds
  // nothing. An empty body is printed as "-" on the next line.
  if (!rest.empty()) *out += " \\fI" + roffText(rest) + "\\fR";
  *out += "\n" + roffText(body.empty() ? "-" : body) + "\n";
}

void paragraph(std::string* out, const std::string& text) { *out += ".PP\n" + roffText(text) + "\n"; }

// Lines kept as they are, in a fixed-width block.
void verbatim(std::string* out, std::string_view text) {
  *out += ".PP\n.nf\n.RS 4\n";
  // Splits on line feeds and escapes each line separately. This gives every line that begins with
  // a dot its own \& guard; escaping the whole block at once would guard only the first.
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    *out += roffText(std::string(line)) + "\n";
    // A last line without a line feed ends the loop here. A trailing line feed leaves text empty,
    // so no empty line is added.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  *out += ".RE\n.fi\n";
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  // The separator is added only once out holds text, so ["a", "b"] with ", " gives "a, b", and
  // empty leading items add nothing.
  for (const std::string& s : items) out += (out.empty() ? "" : separator) + s;
  return out;
}

void synopsis(std::string* out) {
  // The usage lines of --help, after its title and blank line.
  std::string_view help = helpText();
  // With no blank line the whole help text is kept; otherwise everything up to and including the
  // blank line is dropped.
  size_t blank = help.find("\n\n");
  help.remove_prefix(blank == std::string_view::npos ? 0 : blank + 2);
  *out += ".nf\n";
  while (!help.empty()) {
    size_t end = help.find('\n');
    std::string_view line = help.substr(0, end);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty()) *out += roffText(std::string(line)) + "\n";
    if (end == std::string_view::npos) break;
    help.remove_prefix(end + 1);
  }
  *out += ".fi\n";
}

void options(std::string* out) {
  int count = 0;
  const OptionDoc* docs = optionDocs(&count);
  // Each option's value placeholder, when not empty, is set in italics after its name by tagged.
  for (int i = 0; i < count; ++i) tagged(out, docs[i].name, docs[i].value, docs[i].description);
  paragraph(out,
            "Without an option that selects a headless run the window opens, on the file when one is named. "
            "In a headless run the modes run in the order --eval, --csv, --xlsx, --pdf, --check on the one "
            "sheet loaded; a failing mode does not stop the later ones, and the last failing mode's code is the "
            "exit status. Messages go to standard error; only --repl writes to standard output. Unknown options "
            "are ignored.");
}

void exitStatus(std::string* out) {
  int count = 0;
  const ExitCodeDoc* docs = exitCodeDocs(&count);
  // The term is the code's number, for example "7" for CellsInError, with an empty placeholder and
  // the meaning as body.
  for (int i = 0; i < count; ++i) tagged(out, std::to_string(int(docs[i].code)), "", docs[i].meaning);
}

void keys(std::string* out) {
  for (const ReferenceRow& r : keyReference()) tagged(out, r.name, "", r.what);
  paragraph(out, "Every key each part of the window answers to:");
  for (const ReferenceRow& r : keyBindings()) tagged(out, r.name, "", r.usage);
  paragraph(out, "Typing text starts editing the cell; \":\" opens the command line and \"?\" the help page.");
}

void menus(std::string* out) {
  // The count in this sentence is written out by hand, not taken from menuReference.
  paragraph(out, "The seven menus, each item with its key where it has one:");
  for (const ReferenceRow& r : menuReference()) tagged(out, r.name, "", r.usage);
}

void commands(std::string* out) {
  paragraph(out,
            "Typed after \":\" and run with enter. A word that is a cell reference or a range moves there; "
            "\":=\" followed by an expression evaluates it without a cell.");
  // Here the usage string goes in italics after the command name and the description is the body;
  // keys and menus instead use usage as the body.
  for (const ReferenceRow& r : commandReference()) tagged(out, r.name, r.usage, r.what);
}

void settings(std::string* out) {
  // The names come from switchNames and keySettingNames, so the page follows those lists.
  paragraph(out, "\":set name\" turns a switch on and \":set noname\" off; the switches are " +
                     joined(switchNames(), ", ") + ".");
  paragraph(out, "\":set key = value\" changes one of " + joined(keySettingNames(), ", ") +
                     ". Every change is saved to the configuration file at once.");
}

void functions(std::string* out) {
  int count = 0;
  const BuiltinDoc* docs = builtinDocs(&count);
  // Each function appears as the same name(args) call form that --functions prints, without its
  // padding.
  for (int i = 0; i < count; ++i)
    tagged(out, std::string(docs[i].name) + "(" + docs[i].args + ")", "", docs[i].description);
}

// Written raw, not through roffText, because the \- is already roff's escaped hyphen and escaping
// it again would double the backslash.
void name(std::string* out) { *out += "quern-sheets \\- a gothic spreadsheet with a statistician's disposition\n"; }

void description(std::string* out) {
  paragraph(out,
            "quern sheets is a desktop spreadsheet for one person and one sheet. A cell holds a number, a text "
            "or a formula in the program's own language; a formula can hand blocks of cells to R, Python or "
            "Julia and take back a value, an array that spills over the cells beside it, or a plot drawn into "
            "the grid. Its own file (.qusheet) keeps exactly what was typed into each cell and is recalculated "
            "when opened; it also reads and writes comma- and tab-separated text and Excel workbooks, and "
            "prints to PDF.");
  paragraph(out,
            "Run with a file or nothing, it opens its window. Run with one of the options below, it works "
            "without a window: it evaluates, checks, converts and prints sheets, and says how it went through "
            "its exit status.");
}

void kernels(std::string* out) {
  paragraph(out,
            "R(), PY() and JULIA() run code in a child interpreter with the named blocks of cells bound as "
            "variables; RDF() and PYDF() bind a block with a header row as the data frame df. The interpreters "
            "are r_path, python_path and julia_path of the configuration (Rscript, python and julia when unset; "
            "a bare name is looked up on PATH). When python_path is the default python and no python can be "
            "started, python3 is tried before the kernel counts as failed; \":kernels\" says which runs. "
            "Answers are remembered until \":recalc!\". A kernel that takes longer than kernel_timeout "
            "milliseconds is stopped.");
}

void files(std::string* out) {
  tagged(out, "~/.local/share/velmarsh/quern-sheets/quern-sheets.cfg", "",
         "the configuration (under $XDG_DATA_HOME when that is set); a new one reads as follows.");
  // The file text is generated from a default-constructed Config, so the defaults shown follow
  // that struct.
  verbatim(out, configFileText(Config()));
  tagged(out, "~/.local/share/velmarsh/quern-sheets/plots/", "", "the plots the kernels draw, a folder for each running window or command, named by request");
  tagged(out, "kernels/", "", "the kernel shims quern_kernel.R, quern_kernel.py and quern_kernel.jl, beside the "
                               "executable (/usr/lib/quern-sheets/ when installed as a package)");
}

void examples(std::string* out) {
  verbatim(out,
           "quern-sheets --eval '=SLOPE(A2:A51,B2:B51)' cars.qusheet\n"
           "quern-sheets --eval '=R(\"mean(x)\", A2:A101)' michelson.qusheet\n"
           "quern-sheets --check cars.qusheet\n"
           "quern-sheets --xlsx cars.xlsx cars.qusheet\n"
           "echo 'summary(cars)' | quern-sheets --repl r");
}

// The page, section by section.
struct Section {
  // Text placed after .SH as the section title.
  const char* heading;
  // Appends that section's body to the page.
  void (*write)(std::string* out);
};
// The sections appear on the page in this order.
const Section kSections[] = {
    {"NAME", name},         {"SYNOPSIS", synopsis}, {"DESCRIPTION", description}, {"OPTIONS", options},
    {"EXIT STATUS", exitStatus}, {"KEYS", keys},    {"MENUS", menus},             {"COMMANDS", commands},
    {"SETTINGS", settings}, {"KERNELS", kernels},   {"FUNCTIONS", functions},     {"FILES", files},
    {"EXAMPLES", examples},
};

}  // namespace

std::string roffText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  // A line starting with a dot or an apostrophe would be read as a roff request, and the
  // zero-width \& in front keeps it as text. Only the first character is checked, so multi-line
  // text must be escaped line by line.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  for (char c : text) {
    // A backslash becomes \e, a printed backslash, and - becomes \-, so "--csv" comes out as
    // "\-\-csv" and prints as plain hyphens.
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

std::string manualPage() {
  // The date field of .TH is left empty; the next field carries the program name and version.
  std::string out = ".TH QUERN-SHEETS 1 \"\" \"quern sheets " + std::string(kVersion) + "\" \"User Commands\"\n";
  for (const Section& s : kSections) {
    out += std::string(".SH ") + s.heading + "\n";
    // Each writer appends its body right after its own .SH line.
    s.write(&out);
  }
  return out;
}

}  // namespace quern
