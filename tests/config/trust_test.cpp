// The record of trusted sheets: keyed digests kept in the preference folder,
// the key made there on first use; damaged records and keys trust nothing;
// trusted folders; and the digest itself against published vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/sha256.h"
#include "config/trust.h"
#include "support/temp_dir.h"

namespace quern {
namespace {

// FIPS 180-4 examples and RFC 4231 test cases 1 and 2.
TEST(Sha256, MatchesThePublishedVectors) {
  // Each digest is compared as a whole lowercase hex string, and the million-byte input runs
  // through many 64-byte blocks rather than one.
  EXPECT_EQ(hexDigest(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hexDigest(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hexDigest(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hexDigest(sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // hmacSha256 takes the key first and the message second: a 20-byte key here and a short text key
  // in the next case.
  EXPECT_EQ(hexDigest(hmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hexDigest(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// Each test gets its own scratch directory with a "pref" folder made before any TrustRecord is
// built on it.
class Trust : public testing::ScratchDirTest {
 protected:
  // The trailing slash matters because the files then appear as pref/trusted-sheets and
  // pref/trust.key, as the contents calls below read them.
  std::string dir() const { return (dir_ / "pref").string() + "/"; }
  void SetUp() override {
    ScratchDirTest::SetUp();
    std::filesystem::create_directories(dir_ / "pref");
  }
};

TEST_F(Trust, WhatWasRememberedIsTrustedAndNothingElse) {
  TrustRecord record(dir());
  // A new folder has neither a key nor a record, so nothing is trusted before the first remember.
  EXPECT_FALSE(record.trusted("sheet one")) << "no key, no record";
  std::string err;
  ASSERT_TRUE(record.remember("sheet one", &err)) << err;
  EXPECT_TRUE(record.trusted("sheet one"));
  // One extra trailing space gives a different digest, so near-copies of a sheet are not trusted.
  EXPECT_FALSE(record.trusted("sheet one ")) << "a changed byte is another sheet";
  // Another run reads the same key and record.
  TrustRecord later(dir());
  EXPECT_TRUE(later.trusted("sheet one"));
  // Remembering an already trusted sheet adds no line: after three remembers of two sheets the
  // count below is 3 newlines, one header and one per distinct sheet.
  ASSERT_TRUE(later.remember("sheet one", &err));
  ASSERT_TRUE(later.remember("sheet two", &err));
  std::string text = contents("pref/trusted-sheets");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "a header and two digests: " << text;
  EXPECT_EQ(text.find("sheet one"), std::string::npos) << "digests only";
  // The key file is 65 bytes, the same length as the 64 characters plus newline used as a
  // replacement key in the next test.
  EXPECT_EQ(contents("pref/trust.key").size(), 65u);
}

TEST_F(Trust, ADigestMadeWithAnotherKeyIsNotTrusted) {
  std::string err;
  ASSERT_TRUE(TrustRecord(dir()).remember("mailed", &err));
  std::string record = contents("pref/trusted-sheets");
  // Someone copies the record but not the key: the digests mean nothing.
  write("pref/trust.key", std::string(64, 'a') + "\n");
  EXPECT_FALSE(TrustRecord(dir()).trusted("mailed"));
  // trusted only reads: a failed check leaves the record byte for byte as it was.
  EXPECT_EQ(contents("pref/trusted-sheets"), record);
}

TEST_F(Trust, DamagedRecordsAndKeysTrustNothingAndAreReplacedOnTheNextRemember) {
  // The four cases are non-text bytes, text that is no digest, an overlong line of hex digits, and
  // an empty file.
  const std::string cases[] = {std::string("\0\1\2\xff", 4), "not a digest\n", std::string(70, 'f') + "\n", ""};
  for (const std::string& bytes : cases) {
    write("pref/trusted-sheets", bytes);
    // The same bytes go into both files, so each case damages the key and the record at once.
    write("pref/trust.key", bytes);
    EXPECT_FALSE(TrustRecord(dir()).trusted("x"));
    std::string err;
    // remember must succeed over damaged files and replace them, so that a later TrustRecord
    // trusts "x".
    TrustRecord record(dir());
    ASSERT_TRUE(record.remember("x", &err)) << err;
    EXPECT_TRUE(TrustRecord(dir()).trusted("x"));
  }
  // 5 << 20 is 5 × 1,048,576 = 5,242,880 bytes; the key from the last remember is still in place,
  // so only the record is at fault.
  write("pref/trusted-sheets", std::string(5 << 20, 'a'));  // far too large to be ours
  EXPECT_FALSE(TrustRecord(dir()).trusted("x"));
}

TEST_F(Trust, WithoutAPreferenceFolderNothingIsKept) {
  // An empty folder string stands for no preference folder.
  TrustRecord none("");
  std::string err;
  EXPECT_FALSE(none.remember("x", &err));
  // A failed remember must also explain itself through err.
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(none.trusted("x"));
}

TEST_F(Trust, TrustedFoldersHoldTheirSheetsWhereverTheyAreNamedFrom) {
  std::filesystem::create_directories(dir_ / "work/deep");
  write("work/deep/a.qusheet", "x");
  write("elsewhere.qusheet", "x");
  // The list splits on ';' with spaces around entries; the two empty entries are skipped while the
  // nonexistent folder is still kept, giving 2, and "work/" with its slash still counts.
  std::vector<std::string> folders = trustedFolders(" /nonexistent ;; " + path("work") + "/ ;");
  EXPECT_EQ(folders.size(), 2u);
  EXPECT_TRUE(inTrustedFolder(path("work/deep/a.qusheet"), folders));
  // A ".." that leads back inside the folder still counts as inside.
  EXPECT_TRUE(inTrustedFolder(path("work/deep/../deep/a.qusheet"), folders));
  EXPECT_FALSE(inTrustedFolder(path("elsewhere.qusheet"), folders));
  EXPECT_FALSE(inTrustedFolder(path("work/../elsewhere.qusheet"), folders)) << "no way out through ..";
  // "workshop" starts with the same letters as "work" but is not inside it, so the match is by
  // whole folder, not string prefix.
  EXPECT_FALSE(inTrustedFolder(path("workshop.qusheet"), trustedFolders(path("work"))));
  std::filesystem::create_directory_symlink(dir_ / "work", dir_ / "link");
  // The link is made after the folder list was built, so the sheet's path is resolved through the
  // link when it is checked.
  EXPECT_TRUE(inTrustedFolder(path("link/deep/a.qusheet"), folders)) << "links followed";
  EXPECT_TRUE(trustedFolders("").empty());
}

}  // namespace
}  // namespace quern
