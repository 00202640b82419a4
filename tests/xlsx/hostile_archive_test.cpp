// Workbooks built to exhaust memory: one enormous shared string, and members
// that overlap so a 100 KB archive claims gigabytes. Each import runs in a
// child process under a 1 GB address-space limit and must end in a clear
// message or a correct sheet.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "sheet/sheet.h"
#include "support/temp_dir.h"
#include "xlsx/xlsx_import.h"

namespace quern {
namespace {

// Writes v little-endian, low byte first, as ZIP header fields are stored; put32 is two put16
// calls, low half first.
void put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

// Raw deflate of whatever produce() hands over, piece by piece, so the
// plain bytes never need to exist at once.
std::string deflateStream(const std::function<bool(std::string*)>& produce, uint32_t* crc,
                          uint32_t* size) {
  z_stream z{};
  // Level 1 and a window of -15 give raw deflate with no zlib header or trailer, the form a ZIP
  // member's data takes.
  deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out, piece;
  char buf[1 << 16];
  *crc = uint32_t(::crc32(0, nullptr, 0));
  *size = 0;
  // produce fills one piece and returns whether more follow; crc and size cover the plain bytes,
  // and the last piece is compressed with Z_FINISH.
  bool more = true;
  while (more) {
    piece.clear();
    more = produce(&piece);
    *crc = uint32_t(::crc32(*crc, reinterpret_cast<const Bytef*>(piece.data()), uInt(piece.size())));
    *size += uint32_t(piece.size());
    z.next_in = reinterpret_cast<Bytef*>(piece.data());
    z.avail_in = uInt(piece.size());
    // Drains output 64 KB at a time; a buffer left with room means deflate has nothing more for
    // this input.
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// crc and size describe the plain bytes, data the deflated ones; offset is set by archive().
struct Stored {
  std::string name;
  std::string data;  // deflated
  uint32_t crc = 0, size = 0;
  uint32_t offset = 0;
};

// An archive of deflated members; extra central records may point at the
// local header of an earlier member (overlapping members).
std::string archive(std::vector<Stored> members, const std::vector<std::pair<std::string, size_t>>& aliases) {
  std::string file, central;
  // Writes one central-directory record in ZIP field order: signature, versions, flags, method 8
  // (deflate), time and date, crc, both sizes, name length, zeroed extra, comment, disk and
  // attribute fields, then the local header's offset and the name.
  auto record = [&](const std::string& name, const Stored& m) {
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, 8);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, m.crc);
    put32(central, uint32_t(m.data.size()));
    put32(central, m.size);
    put16(central, uint32_t(name.size()));
    for (int i = 0; i < 4; ++i) put16(central, 0);
    put32(central, 0);
    put32(central, m.offset);
    central += name;
  };
  for (Stored& m : members) {
    // The offset is taken before the local header is written, so central records and aliases point
    // at its start.
    m.offset = uint32_t(file.size());
    put32(file, 0x04034b50);
    put16(file, 20);
    put16(file, 0);
    put16(file, 8);
    put16(file, 0);
    put16(file, 0x21);
    put32(file, m.crc);
    put32(file, uint32_t(m.data.size()));
    put32(file, m.size);
    put16(file, uint32_t(m.name.size()));
    put16(file, 0);
    file += m.name + m.data;
    record(m.name, m);
  }
  // Each alias is a second name over an earlier member's offset, so several entries decompress the
  // same bytes.
  for (const auto& [name, index] : aliases) record(name, members[index]);
  size_t count = members.size() + aliases.size();
  std::string end;
  // End record: entry counts for this disk and in total, both including aliases, then the central
  // directory's size and its offset, which is where the member data ends.
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, uint32_t(count));
  put16(end, uint32_t(count));
  put32(end, uint32_t(central.size()));
  put32(end, uint32_t(file.size()));
  put16(end, 0);
  return file + central + end;
}

Stored member(const std::string& name, const std::string& text) {
  Stored m{name, {}};
  bool given = false;
  m.data = deflateStream(
      [&](std::string* piece) {
        if (!given) *piece = text;
        given = true;
        return false;
      },
      &m.crc, &m.size);
  return m;
}

// A1 holds the number 1 and B1 shared string 0.
const char kSheetXml[] =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";

// Runs the import in a child under the address-space limit; the child's exit
// code says whether check() liked the outcome.
int importUnderLimit(const std::string& path,
                     const std::function<bool(bool, const std::string&, const Sheet&)>& check,
                     rlim_t bytes = rlim_t(1) << 30) {
  // The limit is set in the child only, so the test process keeps its own; RLIMIT_AS caps the
  // child's whole address space.
  pid_t child = fork();
  if (child == 0) {
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    Sheet sheet;
    std::string message;
    bool ok = importXlsx(sheet, path, &message);
    // _exit skips atexit handlers and stdio flushing, so only the exit code comes back from the
    // child.
    _exit(check(ok, message, sheet) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A normal exit gives check()'s verdict, 0 or 1; a child killed by a signal gives 100 plus the
  // signal, so a crash never reads as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

class HostileArchive : public testing::ScratchDirTest {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // Skipping before ScratchDirTest::SetUp means no scratch folder is made for a skipped test.
    GTEST_SKIP() << "an address-space limit cannot apply under AddressSanitizer";
#endif
    ScratchDirTest::SetUp();
  }
};

TEST_F(HostileArchive, AGigabyteSharedStringEndsInAMessage) {
  Stored strings{"xl/sharedStrings.xml", {}};
  size_t sent = 0;
  const size_t total = size_t(1) << 30;
  const std::string run(1 << 20, 'a');
  // 1024 pieces of 1 MB: the head goes before the first, and once sent reaches 2^30 after the
  // 1024th, the tail is added and production stops.
  strings.data = deflateStream(
      [&](std::string* piece) {
        if (sent == 0) *piece = "<sst><si><t>";
        *piece += run;
        sent += run.size();
        if (sent < total) return true;
        *piece += "</t></si></sst>";
        return false;
      },
      &strings.crc, &strings.size);
  std::string file = write("big.xlsx", archive({member("xl/worksheets/sheet1.xml", kSheetXml), strings}, {}));
  EXPECT_LT(file.size(), 4u << 20);
  int code = importUnderLimit(path("big.xlsx"), [&](bool ok, const std::string& message, const Sheet&) {
    // The expected refusal names the file, the member and kMaxSharedStringsBytes.
    return !ok && message == path("big.xlsx") + ": xl/sharedStrings.xml: more than " +
                                 std::to_string(kMaxSharedStringsBytes) + " bytes of data";
  });
  EXPECT_EQ(code, 0);
}

// A 110 KB workbook whose one 1 MB shared string fills 12,000 cells: copied
// into each it would take 12 GB.
TEST_F(HostileArchive, AMegabyteStringInTwelveThousandCellsIsKeptOnce) {
  const std::string text(1 << 20, 'q');
  std::string cells;
  // Every row refers to shared string 0, so all 12,000 cells show the same 1 MB text.
  for (int r = 1; r <= 12000; ++r)
    cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
  write("shared.xlsx",
        archive({member("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + cells + "</sheetData></worksheet>"),
                 member("xl/sharedStrings.xml", "<sst><si><t>" + text + "</t></si></sst>")},
                {}));
  int code = importUnderLimit(path("shared.xlsx"), [&](bool ok, const std::string&, const Sheet& sheet) {
    // Ref{11999, 0} is A12000, the last cell; a store under 8 MB means the text is held once, not
    // once per cell.
    return ok && sheet.cellCount() == 12000 && sheet.value(Ref{11999, 0}).text == text &&
           sheet.store().bytes() < (size_t(8) << 20);
  });
  EXPECT_EQ(code, 0);
}

// A member produced piece by piece: head, count pieces, tail.
Stored streamed(const std::string& name, const std::string& head, const std::function<std::string(size_t)>& piece,
                size_t count, const std::string& tail) {
  Stored m{name, {}};
  size_t sent = 0;
  m.data = deflateStream(
      [&](std::string* out) {
        if (sent == 0) *out = head;
        *out += piece(sent);
        if (++sent < count) return true;
        *out += tail;
        return false;
      },
      &m.crc, &m.size);
  return m;
}

// Cells that together hold more text than a sheet takes: a refusal that
// names the file, before memory runs out.
TEST_F(HostileArchive, TooMuchTextInTheCellsIsRefused) {
  const std::string text(1 << 20, 't');
  // 300 cells of about 1 MB, some 300 MB, pass the 256 MB the message names; the leading number
  // makes each cell's text different.
  auto cell = [&](size_t i) { return "<c t=\"inlineStr\"><is><t>" + std::to_string(i) + text + "</t></is></c>"; };
  std::string file = write("text.xlsx", archive({streamed("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row>",
                                                          cell, 300, "</row></sheetData></worksheet>")},
                                                {}));
  int code = importUnderLimit(file, [&](bool ok, const std::string& message, const Sheet&) {
    return !ok && message == file + ": its cells hold more than 256 MB of text -- more than a sheet here takes";
  });
  EXPECT_EQ(code, 0);
}

// Memory running out inside the import is a message, not an abort.
TEST_F(HostileArchive, MemoryRunningOutIsAMessage) {
  // 200 MB of one shared string under a 320 MB limit: memory runs out inside the import, and the
  // expected outcome is the message rather than a killed child.
  std::string file = write("strings.xlsx",
                           archive({member("xl/worksheets/sheet1.xml", kSheetXml),
                                    streamed("xl/sharedStrings.xml", "<sst><si><t>",
                                             [](size_t) { return std::string(1 << 20, 's'); }, 200, "</t></si></sst>")},
                                   {}));
  int code = importUnderLimit(
      file,
      [&](bool ok, const std::string& message, const Sheet&) {
        return !ok && message == file + ": not enough memory to open it";
      },
      rlim_t(320) << 20);
  EXPECT_EQ(code, 0);
}

TEST_F(HostileArchive, OverlappingMembersNobodyReadsCostNothing) {
  Stored junk{"junk/0.bin", {}};
  size_t sent = 0;
  const std::string zeros(1 << 20, '\0');
  // 64 pieces of 1 MB of zero bytes, which deflate to little.
  junk.data = deflateStream(
      [&](std::string* piece) {
        *piece = zeros;
        sent += zeros.size();
        return sent < (size_t(64) << 20);
      },
      &junk.crc, &junk.size);
  std::vector<std::pair<std::string, size_t>> aliases;
  // 40 more names over members[2], the junk member: the archive claims 41 copies of 64 MB while
  // its bytes stay under 200 KB.
  for (int i = 1; i <= 40; ++i) aliases.push_back({"junk/" + std::to_string(i) + ".bin", 2});
  std::string file = write(
      "overlap.xlsx",
      archive({member("xl/worksheets/sheet1.xml", kSheetXml),
               member("xl/sharedStrings.xml", "<sst><si><t>kept</t></si></sst>"), junk},
              aliases));
  EXPECT_LT(file.size(), 200u << 10);
  // Only the sheet and shared strings matter to the check: the import succeeds, A1 is 1 and B1 has
  // the shared string.
  int code = importUnderLimit(path("overlap.xlsx"), [](bool ok, const std::string&, const Sheet& sheet) {
    return ok && sheet.value(Ref{0, 0}).num == 1 && sheet.value(Ref{0, 1}).text == "kept";
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace quern
