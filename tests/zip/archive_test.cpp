/*
 * Tests the zip writer and reader end to end. Written archives are checked field by field against
 * hand-decoded offsets, against Python's zipfile and the zip command when they are installed, and
 * against fixture archives from other programs. Small helpers read and patch little-endian fields
 * in a byte string, and handMade builds a one-member archive whose fields the error cases then
 * overwrite at known offsets. readAtMost and Archive's open, view and extract are checked against
 * their byte budgets. Each test works inside its own TempDir, which deletes the directory when the
 * test's scope ends.
 */
#include "zip/archive.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/file_limit.h"
#include "zip/crc32.h"
#include "zip/streams.h"

namespace quern::zip {
namespace {

namespace fs = std::filesystem;

// A scratch directory removed with the test.
struct TempDir {
  // Directory made by mkdtemp; every file a test writes lives under it, so the destructor's
  // remove_all cleans all of it up.
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quern-zip-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX of the buffer in place with a unique name, so it
    // needs the string's writable data; the path is taken from its return value.
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// Reads a whole file as raw bytes; a file that cannot be opened gives an empty string rather than
// an error.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces the file's contents with the given bytes, in binary mode so nothing is translated.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Each char goes through uint8_t first, so bytes at or above 0x80 are not sign-extended into the
// higher bits.
uint32_t le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
         uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
uint16_t le16(const std::string& s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}
// Low byte first, matching the little-endian fields that le16 and le32 read back.
void set16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
// Two 16-bit writes: the low half at at, the high half at at + 2.
void set32(std::string& s, size_t at, uint32_t v) {
  set16(s, at, uint16_t(v));
  set16(s, at + 2, uint16_t(v >> 16));
}

// An archive of one member "m.bin" with the given method and member bytes,
// laid out by hand: local header at 0, central directory after the data.
std::string handMade(uint16_t method, const std::string& member, uint32_t size,
                     const std::string& name = "m.bin") {
  // Local header of 30 bytes; only the signature, method (8), compressed size (18), uncompressed
  // size (22) and name length (26) are set, while the CRC, times and extra length stay zero.
  std::string s(30, '\0');
  set32(s, 0, 0x04034b50);
  set16(s, 8, method);
  set32(s, 18, uint32_t(member.size()));
  set32(s, 22, size);
  set16(s, 26, uint16_t(name.size()));
  s += name + member;
  // Where the central directory begins; the end record stores this offset.
  size_t central = s.size();
  // Central record: method at 10, sizes at 20 and 24, name length at 28; the local header offset
  // at 42 stays zero because the local header is at the start of the file.
  std::string c(46, '\0');
  set32(c, 0, 0x02014b50);
  set16(c, 10, method);
  set32(c, 20, uint32_t(member.size()));
  set32(c, 24, size);
  set16(c, 28, uint16_t(name.size()));
  s += c + name;
  // End record: one entry on this disk and one in total, then the directory's size and offset. For
  // member "hello" with the default name, the directory sits at 30 + 5 + 5 = 40 and is 46 + 5 = 51
  // bytes long.
  std::string e(22, '\0');
  set32(e, 0, 0x06054b50);
  set16(e, 8, 1);
  set16(e, 10, 1);
  set32(e, 12, uint32_t(s.size() - central));
  set32(e, 16, uint32_t(central));
  return s + e;
}

TEST(ZipWrite, LaysOutTwoEntriesByteForByte) {
  TempDir dir;
  Entries entries = {{"a.txt", "x"}, {"b/c.xml", ""}};
  std::string message;
  ASSERT_TRUE(write(dir.file("t.zip"), entries, &message)) << message;
  std::string z = slurp(dir.file("t.zip"));
  // Two local headers (30 + name + data: 36 and 37 bytes), two central records (46 + name: 51 and
  // 53) and the 22-byte end record come to 199 bytes.
  ASSERT_EQ(z.size(), 30u + 5 + 1 + 30 + 7 + 46 + 5 + 46 + 7 + 22);

  // Local headers at 0 and 36.
  struct Local {
    // Offset of each header, with the CRC, size and name it must hold; 0x8CDC1683 is the CRC-32 of
    // "x", and the empty member has CRC 0.
    size_t at;
    uint32_t crc, size;
    const char* name;
  };
  // Each local header must have the signature, version needed 20, no flags, method 0, zero time, a
  // fixed date word, the CRC, equal compressed and uncompressed sizes, the name length and no
  // extra field.
  for (const Local& l : {Local{0, 0x8CDC1683u, 1, "a.txt"}, Local{36, 0, 0, "b/c.xml"}}) {
    EXPECT_EQ(le32(z, l.at), 0x04034b50u);
    EXPECT_EQ(le16(z, l.at + 4), 20);
    EXPECT_EQ(le16(z, l.at + 6), 0);
    EXPECT_EQ(le16(z, l.at + 8), 0);
    EXPECT_EQ(le16(z, l.at + 10), 0);
    EXPECT_EQ(le16(z, l.at + 12), 0x0021);
    EXPECT_EQ(le32(z, l.at + 14), l.crc);
    EXPECT_EQ(le32(z, l.at + 18), l.size);
    EXPECT_EQ(le32(z, l.at + 22), l.size);
    EXPECT_EQ(le16(z, l.at + 26), strlen(l.name));
    EXPECT_EQ(le16(z, l.at + 28), 0);
    EXPECT_EQ(z.substr(l.at + 30, strlen(l.name)), l.name);
  }
  // a.txt's one data byte follows its 30-byte header and 5-byte name, at 30 + 5 = 35.
  EXPECT_EQ(z[35], 'x');

  // Central directory at 73, records of 51 and 53 bytes.
  struct Central {
    size_t at;
    uint32_t crc, size, offset;
    const char* name;
  };
  // The second record is at 73 + 51 = 124, and its local header offset is 36, where b/c.xml's
  // header began.
  for (const Central& c : {Central{73, 0x8CDC1683u, 1, 0, "a.txt"}, Central{124, 0, 0, 36, "b/c.xml"}}) {
    EXPECT_EQ(le32(z, c.at), 0x02014b50u);
    // Both the version made by and the version needed are 20.
    EXPECT_EQ(le16(z, c.at + 4), 20);
    EXPECT_EQ(le16(z, c.at + 6), 20);
    EXPECT_EQ(le16(z, c.at + 8), 0);
    EXPECT_EQ(le16(z, c.at + 10), 0);
    EXPECT_EQ(le16(z, c.at + 12), 0);
    EXPECT_EQ(le16(z, c.at + 14), 0x0021);
    EXPECT_EQ(le32(z, c.at + 16), c.crc);
    EXPECT_EQ(le32(z, c.at + 20), c.size);
    EXPECT_EQ(le32(z, c.at + 24), c.size);
    EXPECT_EQ(le16(z, c.at + 28), strlen(c.name));
    // Extra length, comment length, disk number start and internal attributes are zero, and so are
    // the external attributes at 38.
    for (size_t field : {30, 32, 34, 36}) EXPECT_EQ(le16(z, c.at + field), 0) << field;
    EXPECT_EQ(le32(z, c.at + 38), 0u);
    EXPECT_EQ(le32(z, c.at + 42), c.offset);
    EXPECT_EQ(z.substr(c.at + 46, strlen(c.name)), c.name);
  }

  // The end record is the last 22 bytes: one disk, two entries, a 51 + 53 = 104-byte directory at
  // offset 73, and no comment.
  size_t end = z.size() - 22;
  EXPECT_EQ(le32(z, end), 0x06054b50u);
  EXPECT_EQ(le16(z, end + 4), 0);
  EXPECT_EQ(le16(z, end + 6), 0);
  EXPECT_EQ(le16(z, end + 8), 2);
  EXPECT_EQ(le16(z, end + 10), 2);
  EXPECT_EQ(le32(z, end + 12), 104u);
  EXPECT_EQ(le32(z, end + 16), 73u);
  EXPECT_EQ(le16(z, end + 20), 0);

  Entries back;
  // Reading back returns the members in the order written, the empty one included.
  ASSERT_TRUE(read(dir.file("t.zip"), &back, &message)) << message;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, "a.txt");
  EXPECT_EQ(back[0].data, "x");
  EXPECT_EQ(back[1].name, "b/c.xml");
  EXPECT_EQ(back[1].data, "");
}

TEST(ZipWrite, EmptyArchiveIsJustTheEndRecord) {
  TempDir dir;
  std::string message;
  ASSERT_TRUE(write(dir.file("e.zip"), {}, &message));
  std::string z = slurp(dir.file("e.zip"));
  // With no members there is no local header and no directory, only the 22-byte end record, and
  // reading it back gives no entries.
  ASSERT_EQ(z.size(), 22u);
  Entries back;
  EXPECT_TRUE(read(dir.file("e.zip"), &back, &message)) << message;
  EXPECT_TRUE(back.empty());
}

TEST(ZipWrite, PythonReadsWhatWeWrite) {
  // std::system returns nonzero when python3 is missing or cannot import zipfile, so the test is
  // skipped rather than failed.
  if (std::system("python3 -c 'import zipfile' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
  TempDir dir;
  std::string binary;
  // 300000 bytes from i * 7919 mod 251, the same on each run, as a member that is not text.
  for (uint32_t i = 0; i < 300000; i++) binary.push_back(char(i * 7919u % 251));
  Entries entries = {{"[Content_Types].xml", "<Types/>"},
                     {"xl/worksheets/sheet1.xml", testing::mixedText(100000)},
                     {"xl/media/image1.png", binary},
                     {"empty", ""}};
  std::string message;
  ASSERT_TRUE(write(dir.file("w.zip"), entries, &message)) << message;
  std::string listing = dir.file("listing.txt");
  // The script checks every CRC with testzip, then prints each member's name, size and CRC as
  // eight hex digits into listing, one line per member.
  std::string command = "python3 -c 'import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "assert z.testzip() is None\n"
                        "for i in z.infolist(): print(i.filename, i.file_size, \"%08x\" % i.CRC)' " +
                        dir.file("w.zip") + " > " + listing;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string expected;
  for (const Entry& e : entries) {
    char crc[16];
    // ::crc32 is zlib's function, starting from 0, so the expected CRCs come from a second
    // implementation.
    snprintf(crc, sizeof crc, "%08x", unsigned(::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
    expected += e.name + " " + std::to_string(e.data.size()) + " " + crc + "\n";
  }
  EXPECT_EQ(slurp(listing), expected);
}

TEST(ZipWrite, RefusesWhatAZipCannotHold) {
  TempDir dir;
  // 65536 entries is one more than the 16-bit entry counts of the end record can hold.
  Entries many(65536, Entry{"n", ""});
  std::string message;
  std::string path = dir.file("many.zip");
  EXPECT_FALSE(write(path, many, &message));
  EXPECT_EQ(message, "cannot write " + path + " -- too large for a zip archive");
  // A refused write leaves no file at the path.
  EXPECT_FALSE(fs::exists(path));
  // 65535 entries, the largest count the field holds, must write and read back in full.
  many.pop_back();
  EXPECT_TRUE(write(path, many, &message)) << message;
  Entries back;
  EXPECT_TRUE(read(path, &back, &message)) << message;
  EXPECT_EQ(back.size(), 65535u);
}

TEST(ZipWrite, ReportsAnUnwritablePath) {
  TempDir dir;
  // The parent directories do not exist, so the file cannot be created, and the message then
  // carries no reason after the path.
  std::string path = dir.file("no/such/dir/x.zip");
  std::string message;
  EXPECT_FALSE(write(path, {{"a", "b"}}, &message));
  EXPECT_EQ(message, "cannot write " + path);
}

TEST(ZipWrite, ReportsAFullDevice) {
  // /dev/full can be opened but fails writes for lack of space, so the failure appears while
  // writing rather than at open.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string message;
  EXPECT_FALSE(write("/dev/full", {{"a", std::string(100000, 'b')}}, &message));
  EXPECT_EQ(message, "cannot write /dev/full");
}

TEST(ZipWrite, ReportsAWriteCutShort) {
  // A child process limited to 1000-byte files stands in for a full disk.
  TempDir dir;
  std::string path = dir.file("cut.zip");
  // The file size limit is set only in a forked child, so it does not affect the rest of the test
  // process.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    quern::testing::limitFileSize(1000);
    std::string message;
    bool ok = write(path, {{"a", std::string(100000, 'b')}}, &message);
    // _exit ends the child without unwinding, so its copy of dir is not destroyed and the parent's
    // directory is not removed. Status 0 means the write failed with the exact message and left no
    // file.
    _exit(!ok && message == "cannot write " + path && !fs::exists(path) ? 0 : 1);
  }
  int status = 0;
  // WIFEXITED is false if the child was killed by a signal instead of calling _exit.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Reads a fixture made by another program and checks it against the listing
// Python's zipfile made of it.
void checkFixture(const std::string& name) {
  // Labels every failure below with the fixture's name, since one test runs all the fixtures.
  SCOPED_TRACE(name);
  std::string dir = std::string(QUERN_TESTDATA) + "/";
  Entries entries;
  std::string message;
  ASSERT_TRUE(read(dir + name, &entries, &message)) << message;
  // Each line of the .expected file holds a member name, its size and its CRC in hex, separated by
  // tabs, in the order read returns the members.
  std::istringstream expected(slurp(dir + name + ".expected"));
  std::string line;
  size_t i = 0;
  while (std::getline(expected, line)) {
    // ASSERT_LT returns from checkFixture when more members are listed than were read, before
    // entries[i] could index past the end.
    ASSERT_LT(i, entries.size());
    std::istringstream fields(line);
    std::string member, size, crc;
    std::getline(fields, member, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, crc, '\t');
    EXPECT_EQ(entries[i].name, member);
    EXPECT_EQ(entries[i].data.size(), std::stoul(size)) << member;
    // The project's crc32 of the extracted bytes must match the listed CRC; std::stoul with base
    // 16 parses the hex field.
    EXPECT_EQ(crc32(entries[i].data.data(), entries[i].data.size()), std::stoul(crc, nullptr, 16))
        << member;
    i++;
  }
  // Equal counts catch extra entries, and a nonzero count keeps an empty or missing listing from
  // passing with nothing compared.
  EXPECT_EQ(i, entries.size());
  EXPECT_GT(i, 0u);
}

TEST(ZipRead, ReadsArchivesOfOtherPrograms) {
  for (const char* name : {"info-zip-9.zip", "info-zip-1.zip", "info-zip-stored.zip",
                           "python-deflated.zip", "python-stored.zip", "python-stream.zip",
                           "libreoffice.xlsx", "libreoffice.ods"})
    checkFixture(name);
}

TEST(ZipRead, ReadsWhatInfoZipWritesAtEveryLevel) {
  // zip -v exits nonzero when the command is absent, which skips the test.
  if (std::system("zip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "zip is not installed";
  TempDir dir;
  spit(dir.file("text.txt"), testing::mixedText(200000));
  spit(dir.file("far.bin"), testing::farCopies(100000));
  spit(dir.file("runs.txt"), std::string(50000, 'r'));
  // Level 0 stores the files and levels 1 to 9 deflate them; -X leaves out extra attribute fields
  // and -q silences output.
  for (int level = 0; level <= 9; level++) {
    std::string archive = dir.file("l" + std::to_string(level) + ".zip");
    // The command first changes into the directory, so the members are named by bare file names,
    // which the check below uses to find each source file.
    std::string command = "cd " + dir.path.string() + " && zip -q -X -" + std::to_string(level) +
                          " " + archive + " text.txt far.bin runs.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Entries entries;
    std::string message;
    ASSERT_TRUE(read(archive, &entries, &message)) << message;
    ASSERT_EQ(entries.size(), 3u);
    // Each extracted member must equal the file it was made from, found again by its member name.
    for (const Entry& e : entries) EXPECT_TRUE(e.data == slurp(dir.file(e.name))) << e.name << level;
  }
}

TEST(ZipRead, SkipsDirectoryMembers) {
  TempDir dir;
  std::string message;
  // A name ending in '/' is a directory entry; read drops it and keeps only the file.
  ASSERT_TRUE(write(dir.file("d.zip"), {{"xl/", ""}, {"xl/a.xml", "<a/>"}}, &message));
  Entries entries;
  ASSERT_TRUE(read(dir.file("d.zip"), &entries, &message)) << message;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "xl/a.xml");
}

TEST(ZipRead, FindsTheEndRecordBehindAComment) {
  TempDir dir;
  std::string message;
  ASSERT_TRUE(write(dir.file("c.zip"), {{"a", "1"}}, &message));
  std::string z = slurp(dir.file("c.zip"));
  std::string comment(65535, 'c');
  std::string commented = z;
  // The last field of the end record, the comment length at size - 2, is set to its largest value,
  // 65535, and that many bytes are appended.
  set16(commented, commented.size() - 2, 65535);
  spit(dir.file("commented.zip"), commented + comment);
  Entries entries;
  EXPECT_TRUE(read(dir.file("commented.zip"), &entries, &message)) << message;
  EXPECT_EQ(entries.size(), 1u);

  // Other data after the archive: 65,978 bytes is the most that is searched.
  spit(dir.file("tail-ok.zip"), z + std::string(65978, '\0'));
  entries.clear();
  EXPECT_TRUE(read(dir.file("tail-ok.zip"), &entries, &message)) << message;
  // Here the end record starts 65979 + 22 = 66001 bytes before the end of the file, one more than
  // the 66000 of the accepted case above.
  spit(dir.file("tail-long.zip"), z + std::string(65979, '\0'));
  EXPECT_FALSE(read(dir.file("tail-long.zip"), &entries, &message));
  EXPECT_EQ(message, dir.file("tail-long.zip") + " is not a zip archive");
}

TEST(ZipRead, InflatesDeflatedMembers) {
  TempDir dir;
  std::string data = testing::mixedText(70000);
  // Method 8 member holding a deflate stream of 70000 bytes of text, with its true uncompressed
  // size and a CRC left at zero.
  spit(dir.file("d.zip"), handMade(8, testing::zlibDeflate(data, 6), uint32_t(data.size())));
  Entries entries;
  std::string message;
  ASSERT_TRUE(read(dir.file("d.zip"), &entries, &message)) << message;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].data == data);
}

TEST(ZipRead, TrustsNeitherTheDeclaredSizeNorTheCrc) {
  TempDir dir;
  std::string data = "declared sizes lie";
  // Declared uncompressed size 0xFFFFFFFF and CRC fields of zero; the read must still succeed and
  // give the real bytes.
  std::string z = handMade(8, testing::zlibDeflate(data, 6), 0xFFFFFFFFu);
  spit(dir.file("d.zip"), z);
  Entries entries;
  std::string message;
  ASSERT_TRUE(read(dir.file("d.zip"), &entries, &message)) << message;
  EXPECT_EQ(entries[0].data, data);
}

TEST(ZipRead, BoundsTheDataOfTheWholeArchive) {
  TempDir dir;
  std::string data(5000, 'q');
  // The same 5000 bytes, once deflated and once stored, so the budget is checked for both methods.
  std::string deflated = handMade(8, testing::zlibDeflate(data, 9), 5000);
  std::string stored = handMade(0, data, 5000);
  spit(dir.file("deflated.zip"), deflated);
  spit(dir.file("stored.zip"), stored);
  Entries entries;
  std::string message;
  // A limit one below the member's size fails for either method, and the message names the member.
  EXPECT_FALSE(readAtMost(dir.file("deflated.zip"), 4999, &entries, &message));
  EXPECT_EQ(message, "m.bin: more than 4999 bytes of data");
  EXPECT_FALSE(readAtMost(dir.file("stored.zip"), 4999, &entries, &message));
  EXPECT_EQ(message, "m.bin: more than 4999 bytes of data");
  entries.clear();
  EXPECT_TRUE(readAtMost(dir.file("stored.zip"), 5000, &entries, &message)) << message;

  // Two directory records naming the same member count twice.
  std::string twice = stored;
  size_t end = twice.size() - 22;
  size_t central = le32(twice, end + 16);
  // Copies the one central record to sit right after itself, before the end record, so two records
  // point at the same local header at offset 0.
  std::string record = twice.substr(central, end - central);
  twice = twice.substr(0, end) + record + twice.substr(end);
  end += record.size();
  // The end record is updated to match: two entries on the disk and in total, and a directory
  // twice as long. Its offset is unchanged because the copy went after the original.
  set16(twice, end + 8, 2);
  set16(twice, end + 10, 2);
  set32(twice, end + 12, uint32_t(2 * record.size()));
  spit(dir.file("twice.zip"), twice);
  entries.clear();
  // Both records are extracted, so two 5000-byte members fit in 10000.
  EXPECT_TRUE(readAtMost(dir.file("twice.zip"), 10000, &entries, &message)) << message;
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_FALSE(readAtMost(dir.file("twice.zip"), 9999, &entries, &message));
  // With 9999, the first copy leaves 9999 - 5000 = 4999, which the second copy exceeds; the
  // message states the amount that was left.
  EXPECT_EQ(message, "m.bin: more than 4999 bytes of data");
}

// A view gives the same bytes as an extraction, under the same budget: in
// place for a stored member, through the storage for a deflated one.
TEST(ZipRead, ViewsAMemberAsExtractionWouldGiveIt) {
  TempDir dir;
  std::string data(5000, 'q');
  spit(dir.file("deflated.zip"), handMade(8, testing::zlibDeflate(data, 9), 5000));
  spit(dir.file("stored.zip"), handMade(0, data, 5000));
  for (const char* name : {"deflated.zip", "stored.zip"}) {
    Archive archive;
    std::string message, storage;
    ASSERT_TRUE(archive.open(dir.file(name), &message)) << message;
    std::string_view bytes;
    // budget is read and written: a successful view subtracts the member's size from it.
    size_t budget = 4999;
    EXPECT_FALSE(archive.view("m.bin", &budget, &storage, &bytes, &message)) << name;
    EXPECT_EQ(message, "m.bin: more than 4999 bytes of data") << name;
    budget = 6000;
    ASSERT_TRUE(archive.view("m.bin", &budget, &storage, &bytes, &message)) << message;
    EXPECT_EQ(bytes, data) << name;
    // 6000 - 5000 leaves 1000.
    EXPECT_EQ(budget, 1000u) << name;
    // storage stays empty for the stored member, whose bytes are viewed where they lie; the
    // deflated member is inflated into storage, and bytes refers to it there.
    EXPECT_EQ(storage.empty(), std::string(name) == "stored.zip") << "stored members are not copied";
    // A name not in the archive fails with its own message, whatever budget is left.
    EXPECT_FALSE(archive.view("other.bin", &budget, &storage, &bytes, &message));
    EXPECT_EQ(message, "other.bin: not in the archive");
  }
}

// Another program may cut the file short or rewrite it while a workbook is
// open: members still come from what was read when it was opened (a mapping
// of the file would end the process here).
TEST(ZipRead, AFileCutShortWhileOpenStillGivesItsMembers) {
  TempDir dir;
  std::string data(20000, 'z');
  spit(dir.file("book.zip"), handMade(0, data, 20000));
  Archive archive;
  std::string message, storage;
  ASSERT_TRUE(archive.open(dir.file("book.zip"), &message)) << message;
  // The file is cut to zero bytes after open; view and extract below must still give all 20000
  // bytes.
  fs::resize_file(dir.file("book.zip"), 0);
  std::string_view bytes;
  size_t budget = 30000;
  ASSERT_TRUE(archive.view("m.bin", &budget, &storage, &bytes, &message)) << message;
  EXPECT_EQ(bytes, data);
  std::string copy;
  // The budget is reset because the view above used 20000 of it.
  budget = 30000;
  ASSERT_TRUE(archive.extract("m.bin", &budget, &copy, &message)) << message;
  EXPECT_EQ(copy, data);
}

// One malformed archive: a label for failure output, the whole file's bytes, and the exact message
// read must give.
struct ReadError {
  const char* what;
  std::string bytes;
  std::string message;  // "@" stands for the path
};

std::vector<ReadError> readErrors() {
  // A stored one-member archive of "hello": the local header and data fill bytes 0 to 39, the
  // 51-byte central record starts at 40, and the end record is the last 22 bytes.
  std::string good = handMade(0, "hello", 5);
  size_t end = good.size() - 22;
  size_t central = le32(good, end + 16);
  std::vector<ReadError> cases;
  cases.push_back({"empty file", "", "@ is empty"});
  // Four bytes are shorter than a 22-byte end record, even though they begin with its signature.
  cases.push_back({"short file", "PK\x05\x06", "@ is not a zip archive"});
  cases.push_back({"text", std::string(1000, 't'), "@ is not a zip archive"});
  {
    std::string s = good;
    // A directory offset equal to the file size, then one far beyond it, both point outside the
    // file.
    set32(s, end + 16, uint32_t(s.size()));
    cases.push_back({"directory offset at the end", s, "central directory is out of range"});
    set32(s, end + 16, 0xFFFFFFFFu);
    cases.push_back({"directory offset huge", s, "central directory is out of range"});
  }
  {
    std::string s = good;
    // The total entry count is raised to 2 while only one record is present.
    set16(s, end + 10, 2);
    cases.push_back({"more entries than records", s, "malformed central directory"});
    s = good;
    // Breaks the first byte of the central record's signature.
    s[central] = 'X';
    cases.push_back({"bad record signature", s, "malformed central directory"});
    s = good;
    // A name length of 60000 would run the name far past the end of the file.
    set16(s, central + 28, 60000);
    cases.push_back({"name past the end", s, "malformed central directory"});
    s = good;
    // Directory offset 10 bytes before the end record, leaving fewer than the 46 bytes a central
    // record needs.
    set32(s, end + 16, uint32_t(end - 10));
    cases.push_back({"too few bytes left for a record", s, "malformed central directory"});
  }
  {
    std::string s = good;
    // Local header offsets: 9 falls inside the first header where there is no signature,
    // 0xFFFFFFF0 lies outside the file, and size - 29 leaves 29 bytes, one short of a header. Each
    // case overwrites the same field, so they do not combine.
    set32(s, central + 42, 9);
    cases.push_back({"local offset wrong", s, "malformed local header for m.bin"});
    set32(s, central + 42, 0xFFFFFFF0u);
    cases.push_back({"local offset huge", s, "malformed local header for m.bin"});
    set32(s, central + 42, uint32_t(s.size() - 29));
    cases.push_back({"local header cut", s, "malformed local header for m.bin"});
  }
  {
    std::string s = good;
    // Compressed size 6000 where only 5 data bytes exist.
    set32(s, central + 20, 6000);
    cases.push_back({"compressed size too big", s, "entry data runs past the end: m.bin"});
    s = good;
    // The local extra field length at offset 28 is set to 65000, which pushes the data's start
    // past the end of the file.
    set16(s, 28, 65000);
    cases.push_back({"local extra too long", s, "entry data runs past the end: m.bin"});
    s = good;
    // 0xFFFFFFFF, the largest compressed size the field holds, still gives the run-past-the-end
    // message.
    set32(s, central + 20, 0xFFFFFFFFu);
    cases.push_back({"compressed size huge", s, "entry data runs past the end: m.bin"});
  }
  // Methods 9 and 12 are refused, and the message names the method number.
  cases.push_back({"method 9", handMade(9, "xx", 2), "m.bin: unsupported compression method 9"});
  cases.push_back({"method 12", handMade(12, "xx", 2), "m.bin: unsupported compression method 12"});
  // 0x07 has its low bit set for a final block and block type bits 11, the reserved type.
  cases.push_back({"bad deflate", handMade(8, "\x07", 2), "m.bin: reserved block type"});
  // The first 3 bytes of a deflate stream for "abcdefgh", so decoding runs out of data before the
  // block ends.
  cases.push_back({"cut deflate", handMade(8, testing::zlibDeflate("abcdefgh", 9).substr(0, 3), 8),
                   "m.bin: compressed data ended early"});
  return cases;
}

TEST(ZipRead, ReportsEveryMalformedArchive) {
  TempDir dir;
  for (const ReadError& c : readErrors()) {
    std::string path = dir.file("bad.zip");
    spit(path, c.bytes);
    Entries entries;
    std::string message;
    EXPECT_FALSE(read(path, &entries, &message)) << c.what;
    std::string expected = c.message;
    // A leading '@' is replaced by the path; every case's message is non-empty, so expected[0]
    // exists.
    if (expected[0] == '@') expected = path + expected.substr(1);
    EXPECT_EQ(message, expected) << c.what;
  }
}

TEST(ZipRead, ReportsAMissingFile) {
  TempDir dir;
  Entries entries;
  std::string message;
  std::string path = dir.file("absent.zip");
  EXPECT_FALSE(read(path, &entries, &message));
  EXPECT_EQ(message, "cannot read " + path);
  // A directory given as the path fails with the same cannot read message as a missing file.
  EXPECT_FALSE(read(dir.path.string(), &entries, &message));
  EXPECT_EQ(message, "cannot read " + dir.path.string());
}

}  // namespace
}  // namespace quern::zip
