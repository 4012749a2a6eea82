// The FRA format: the decompressor, the compressor, damaged archives, and
// the packer tool's round trip through OpenReadFile.
#include <sys/wait.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/file_archive.h"
#include "file_fixture.h"

namespace fra = ferro::fra;

namespace {

// Lays out the little-endian unpacked size, then the packed size counting the 9 header bytes plus
// the codes, then the escape byte. For example, five codes make packed 14. extra_claim makes the
// header claim bytes that are not there.
std::vector<uint8_t> Block(int32_t unpacked, uint8_t escape, std::vector<uint8_t> codes, int extra_claim = 0) {
  std::vector<uint8_t> b(9);
  const int32_t packed = static_cast<int32_t>(9 + codes.size()) + extra_claim;
  for (int i = 0; i < 4; i++) {
    b[i] = static_cast<uint8_t>(static_cast<uint32_t>(unpacked) >> (8 * i));
    b[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(packed) >> (8 * i));
  }
  b[8] = escape;
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

bool UnpackTo(const std::vector<uint8_t> &block, size_t size, std::vector<uint8_t> *out) {
  // The buffer is prefilled with 0xCD so bytes that Unpack never writes stand out against the
  // expected output.
  out->assign(size, 0xCD);
  // Unpack is handed the expected size, so a mismatch with the header's size is also under test.
  return fra::Unpack(block.data(), block.size(), out->data(), out->size());
}

TEST(Unpack, ValidCodes) {
  std::vector<uint8_t> long_literals(300);
  // i*7 % 251 stays below 251, so no literal equals the 0xFF escape.
  for (int i = 0; i < 300; i++) long_literals[i] = static_cast<uint8_t>(i * 7 % 251);  // never the escape
  std::vector<uint8_t> far_codes = long_literals;
  // Escape, code 1 (two distance bytes), length 4: copy from 300 back.
  for (uint8_t b : {0xFF, 0x01, 0x2B, 0x01}) far_codes.push_back(b);
  std::vector<uint8_t> far_want = long_literals;
  // The far copy repeats the first four bytes.
  far_want.insert(far_want.end(), long_literals.begin(), long_literals.begin() + 4);

  // As these cases encode it, a code byte after the escape keeps the number of distance bytes
  // minus one in its low two bits, an extension flag in bit 2, and the length minus 4 above that.
  // It is followed by the extension byte, if flagged, then the distance bytes; a distance byte d
  // means d + 1 back.
  struct Case {
    const char *name;
    std::vector<uint8_t> block;
    std::vector<uint8_t> want;
  } cases[] = {
      // Length 7 from 2 back repeats "ab" past the bytes it started with.
      {"overlapping copy", Block(9, 0xFF, {'a', 'b', 0xFF, 3 << 3, 1}), Bytes("ababababa")},
      {"escape twice is one escape byte", Block(3, 0xFF, {'a', 0xFF, 0xFF, 'b'}), {'a', 0xFF, 'b'}},
      // Extension byte 3 adds 96: 4 + 4 + 96 = 104 copies of the one byte.
      {"length extension", Block(105, 0xFF, {'x', 0xFF, (4 << 3) | 4, 3, 0}), std::vector<uint8_t>(105, 'x')},
      // With escape 0x10, the code byte 0x19 stands for 0x18: length 7.
      {"code above the escape", Block(8, 0x10, {'z', 0x10, 0x19, 0}), std::vector<uint8_t>(8, 'z')},
      {"two distance bytes", Block(304, 0xFF, far_codes), far_want},
      {"empty", Block(0, 0xFF, {}), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    // A refusal ends the whole test at this case, since ASSERT returns from the test body.
    ASSERT_TRUE(UnpackTo(c.block, c.want.size(), &out));
    EXPECT_EQ(out, c.want);
  }
}

TEST(Unpack, DamagedBlocksAreRefused) {
  // Each block differs from a valid one in a single way, so each refusal pins down one check. In
  // the size case, the codes decode to 9 bytes but 10 are asked for.
  struct Case {
    const char *name;
    std::vector<uint8_t> block;
    size_t size;
  } cases[] = {
      {"distance code 3", Block(9, 0xFF, {'a', 'b', 0xFF, (3 << 3) | 3, 1, 0, 0, 0}), 9},
      {"reaches before the start", Block(9, 0xFF, {'a', 'b', 0xFF, 3 << 3, 2}), 9},
      {"escape at the end", Block(2, 0xFF, {'a', 0xFF}), 2},
      {"distance missing", Block(9, 0xFF, {'a', 'b', 0xFF, 3 << 3}), 9},
      {"extension byte missing", Block(9, 0xFF, {'a', 0xFF, 4}), 9},
      {"claims more than it holds", Block(9, 0xFF, {'a', 'b', 0xFF, 3 << 3, 1}, 1), 9},
      {"copy runs past the output", Block(5, 0xFF, {'a', 'b', 0xFF, 3 << 3, 1}), 5},
      {"literals run past the output", Block(1, 0xFF, {'a', 'b'}), 1},
      {"output not filled", Block(5, 0xFF, {'a'}), 5},
      {"output size differs from the header", Block(9, 0xFF, {'a', 'b', 0xFF, 3 << 3, 1}), 10},
      {"negative size", Block(-1, 0xFF, {'a'}), 0},
      {"header cut", std::vector<uint8_t>{1, 0, 0, 0, 9, 0, 0}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    EXPECT_FALSE(UnpackTo(c.block, c.size, &out));
  }
}

TEST(Pack, RoundTripsAndStoresWhatDoesNotShrink) {
  // Fixed seeds keep the random data, and so which cases shrink, the same on every run.
  std::mt19937 rng(7);
  std::vector<uint8_t> random(70001);
  for (auto &b : random) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> repeated_far = random;  // needs three distance bytes
  repeated_far.insert(repeated_far.end(), random.begin(), random.end());
  std::vector<uint8_t> every_byte;  // the escape byte must occur as data
  // Forty rounds of all 256 values give 10240 bytes, whose repeats let the packer shrink them even
  // with the escape byte in the data.
  for (int r = 0; r < 40; r++) {
    for (int i = 0; i < 256; i++) every_byte.push_back(static_cast<uint8_t>(i));
  }
  const std::string text =
      "The stage schedule has two header lines and rows of eighteen fields. The stage schedule is read again.";
  struct Case {
    const char *name;
    std::vector<uint8_t> data;
    bool shrinks;
  } cases[] = {
      {"zeros, longer than one code", std::vector<uint8_t>(100000, 0), true},
      {"every byte value", every_byte, true},
      {"text", Bytes(text + text + text), true},
      {"far repeat", repeated_far, true},
      {"random", random, false},
      {"one byte", {42}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> packed = fra::Pack(c.data.data(), c.data.size());
    // Pack returns an empty vector when the result would not be smaller. Exactly the cases marked
    // shrinks must pack.
    EXPECT_EQ(!packed.empty(), c.shrinks);
    if (packed.empty()) continue;
    EXPECT_LT(packed.size(), c.data.size());
    std::vector<uint8_t> out;
    // Packed output must unpack to the original at the original size.
    ASSERT_TRUE(UnpackTo(packed, c.data.size(), &out));
    EXPECT_EQ(out, c.data);
  }
}

//--- Damaged archives -----------------------------------------------------------

// Offsets inside the plain (key undone) image of the small archive below.
struct Layout {
  // file_table and folder_table are relative to directory, which is why file_entry and
  // folder_entry add them together.
  int32_t directory, file_table, folder_table;
};
// Reads the three little-endian offsets at bytes 12, 16 and 20 of the header.
Layout LayoutOf(const std::vector<uint8_t> &plain) {
  auto at = [&](int o) { return static_cast<int32_t>(plain[o] | plain[o + 1] << 8 | plain[o + 2] << 16 | plain[o + 3] << 24); };
  return {at(12), at(16), at(20)};
}
void Put32(std::vector<uint8_t> &v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// root: [a (compressed), sub/ [b]]
std::vector<uint8_t> SmallArchive() {
  return fra::BuildArchive(Folder("", {File("a", std::vector<uint8_t>(500, 'a')), Folder("sub", {File("b", Bytes("b"))})}));
}

// The key is applied once to reach the plain image, where offsets can be read and edited, and once
// again afterwards. The test relies on that second application restoring the keyed form the reader
// expects.
std::vector<uint8_t> Damaged(const std::function<void(std::vector<uint8_t> &, const Layout &)> &edit) {
  std::vector<uint8_t> image = SmallArchive();
  const fra::Key key = fra::DefaultKey();
  fra::ApplyKey(key, 0, image.data(), image.size());
  const Layout l = LayoutOf(image);
  edit(image, l);
  fra::ApplyKey(key, 0, image.data(), image.size());
  return image;
}

TEST(DamagedArchive, ReadsNothingOutsideAndNeverHangs) {
  const int E = 44;  // file entry size; entries: root, a, sub, b
  // File entries in order: root 0, a 1, sub 2, b 3.
  auto file_entry = [&](const Layout &l, int i) { return static_cast<size_t>(l.directory + l.file_table + i * E); };
  // Folder entries are 16 bytes each: 0 is the root and 1 is sub.
  auto folder_entry = [&](const Layout &l, int i) { return static_cast<size_t>(l.directory + l.folder_table + i * 16); };
  // The edits use these offsets. In a file entry, the name is at 0, the data (for a folder, its
  // folder entry index) at 32, the size at 36 and the packed size at 40. In a folder entry, the
  // parent is at 4, the count at 8 and the first entry at 12. 0xFFFFFFD4 is -44, one file entry
  // back.
  struct Case {
    const char *name;
    std::function<void(std::vector<uint8_t> &, const Layout &)> edit;
    bool is_archive;  // still reads as an archive
  } cases[] = {
      {"bad magic", [](auto &v, auto &) { v[0] = 'X'; }, false},
      {"version 4", [](auto &v, auto &) { v[2] = 4; }, false},
      {"directory past the end", [](auto &v, auto &) { Put32(v, 4, 0x7FFFFF00); }, false},
      {"negative directory offset", [](auto &v, auto &) { Put32(v, 12, 0xFFFFFFF0u); }, false},
      {"folder table past the directory", [](auto &v, auto &) { Put32(v, 20, 0x10000); }, false},
      {"name offset outside", [&](auto &v, auto &l) { Put32(v, file_entry(l, 1), 0x7FFFFFF0); }, true},
      {"name length beyond the table", [&](auto &v, auto &l) { v[l.directory + 8] = 0xFF; v[l.directory + 9] = 0xFF; }, true},
      {"data past the end", [&](auto &v, auto &l) { Put32(v, file_entry(l, 1) + 32, 0x7FFFFF00); }, true},
      {"negative data offset", [&](auto &v, auto &l) { Put32(v, file_entry(l, 1) + 32, 0xFFFFFF00u); }, true},
      {"negative size", [&](auto &v, auto &l) { Put32(v, file_entry(l, 3) + 36, 0xFFFFFFFFu); }, true},
      {"stored size past the end", [&](auto &v, auto &l) { Put32(v, file_entry(l, 3) + 36, 0x7FFFFFFF); }, true},
      {"packed size past the end", [&](auto &v, auto &l) { Put32(v, file_entry(l, 1) + 40, 0x7FFFFFFF); }, true},
      {"packed size below its header", [&](auto &v, auto &l) { Put32(v, file_entry(l, 1) + 40, 3); }, true},
      {"unpacks to more than the block can hold",
       [&](auto &v, auto &l) { Put32(v, file_entry(l, 1) + 36, 0x7FFFFFFF); }, true},
      {"block header disagrees with the entry", [&](auto &v, auto &) { Put32(v, 24, 499); }, true},
      {"huge entry count", [&](auto &v, auto &l) { Put32(v, folder_entry(l, 0) + 8, 0x7FFFFFFF); }, true},
      {"negative first entry", [&](auto &v, auto &l) { Put32(v, folder_entry(l, 0) + 12, 0xFFFFFFD4u); }, true},
      // sub's folder entry points back at the root: a loop.
      {"folder loop", [&](auto &v, auto &l) { Put32(v, file_entry(l, 2) + 32, 0); }, true},
      {"folder entry outside", [&](auto &v, auto &l) { Put32(v, file_entry(l, 2) + 32, 0x7FFFFFF0); }, true},
      {"parent outside", [&](auto &v, auto &l) { Put32(v, folder_entry(l, 1) + 4, 0x12345); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> image = Damaged(c.edit);
    std::vector<fra::ListedEntry> listed;
    // Damage to the header or the tables must make ListArchive fail; damage inside one entry must
    // not.
    EXPECT_EQ(fra::ListArchive(image.data(), image.size(), &listed), c.is_archive);
    // The archive has four entries, so a bound of 8 catches a loop or a huge count being listed.
    EXPECT_LE(listed.size(), 8u);
    std::vector<uint8_t> data;
    // The paths mix separators, .. and repeated folders. Only a's bytes are checked, and only when
    // extraction succeeds, since damage may make any lookup fail.
    for (const char *path : {"a", "sub\\b", "sub/../a", "sub\\sub\\sub\\b", "..\\a"}) {
      if (fra::ExtractMember(image.data(), image.size(), path, &data) && std::string(path) == "a") {
        EXPECT_EQ(data, std::vector<uint8_t>(500, 'a'));
      }
    }
  }
  // Undamaged, for contrast.
  const std::vector<uint8_t> good = SmallArchive();
  std::vector<uint8_t> data;
  // Lookups ignore ASCII case and accept backslashes.
  EXPECT_TRUE(fra::ExtractMember(good.data(), good.size(), "SUB\\B", &data));
  EXPECT_EQ(data, Bytes("b"));
  // A .. that stays inside the tree resolves to a. A .. above the root is refused, and so is a
  // folder name.
  EXPECT_TRUE(fra::ExtractMember(good.data(), good.size(), "sub/../a", &data));
  EXPECT_FALSE(fra::ExtractMember(good.data(), good.size(), "..\\a", &data));
  EXPECT_FALSE(fra::ExtractMember(good.data(), good.size(), "sub", &data));
}

class DamagedOnDisk : public ScratchFolder {};

TEST_F(DamagedOnDisk, MemberOpenFailsAndTheArchiveStaysUsable) {
  // "a" claims data past the end; "sub/b" is intact.
  WriteFile("dat.FRA", Damaged([](auto &v, auto &l) { Put32(v, l.directory + l.file_table + 44 + 32, 0x7FFFFF00); }));
  // Entry 1, which is a, had its data offset at +32 moved far past the end. The loose dat/a
  // written here does not stand in for it, so the open still fails.
  WriteFile("dat/a", Bytes("disk"));
  EXPECT_FALSE(ReadAllChars("dat/a").opened);
  EXPECT_EQ(ReadAllChars("dat/sub/b").bytes, Bytes("b"));
  // A compressed block damaged inside: distance code 3 in place of a code.
  WriteFile("dat2.FRA", Damaged([](auto &v, auto &) {
              // a's block starts at 24, with its escape byte at 24 + 8. Bytes 33 to 43 become
              // escapes, and byte 34 then becomes code 0x03, right after the escape at 33.
              for (size_t i = 24 + 9; i < 24 + 20; i++) v[i] = v[24 + 8];  // escape bytes
              v[24 + 10] = 0x03;
            }));
  EXPECT_FALSE(ReadAllChars("dat2/a").opened);
  // Failed opens must leave no file open.
  EXPECT_EQ(ferro::OpenFileCount(), 0);
}

//--- The packer -------------------------------------------------------------------

fs::path PackerPath() {
  // The test runs as build/tests/archive_test; the packer is build/frapack.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "frapack";
}

class Packer : public ScratchFolder {};

TEST_F(Packer, EveryFileReadsBackThroughOpenReadFile) {
  const fs::path packer = PackerPath();
  // The test is skipped rather than failed when the packer is not built.
  if (!fs::exists(packer)) GTEST_SKIP() << "no packer at " << packer;
  std::mt19937 rng(11);
  std::vector<uint8_t> noise(40000);
  for (auto &b : noise) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> binary;
  for (int i = 0; i < 3000; i++) binary.push_back(static_cast<uint8_t>(i * i));
  // Paths as OpenReadFile takes them (Shift-JIS) and as the disk has them.
  struct Item {
    const char *path;
    fs::path disk;
    std::vector<uint8_t> data;
  } items[] = {
      {"empty", u8"empty", {}},
      {"binary.bin", u8"binary.bin", binary},
      {"zeros.raw", u8"zeros.raw", std::vector<uint8_t>(65536, 0)},
      {"noise.dat", u8"noise.dat", noise},
      {"UPPER.TXT", u8"UPPER.TXT", Bytes("upper")},
      {"img/lower.png", u8"img/lower.png", Bytes("lower")},
      {"img/Mixed.Png", u8"img/Mixed.Png", Bytes("mixed")},
      {"a/b/c/deep.txt", u8"a/b/c/deep.txt", Bytes("deep")},
      {"ソフト/表.txt", u8"ソフト/表.txt", Bytes("sjis")},
  };
  for (const Item &item : items) WriteFile("assets" / item.disk, item.data);
  // An empty folder, which must not open as a file.
  fs::create_directories("assets/empty_folder");
  const std::string command = packer.string() + " assets dat.FRA > pack.out 2>&1";
  // The packer takes the source folder and the archive name; -l lists an archive.
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(std::system((packer.string() + " -l dat.FRA > list.out 2>&1").c_str()), 0);
  const std::vector<uint8_t> list = ReadDiskFile("list.out");
  // The listing spells paths with backslashes.
  EXPECT_NE(std::string(list.begin(), list.end()).find("a\\b\\c\\deep.txt"), std::string::npos);

  // There is no dat folder: everything comes from dat.FRA.
  for (const Item &item : items) {
    SCOPED_TRACE(item.path);
    const std::string path = std::string("dat/") + item.path;
    const ReadResult r = ReadAllChars(path.c_str());
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.bytes, item.data);
    // Asynchronous reads give the same bytes.
    EXPECT_EQ(ReadAllChars(path.c_str(), 1).bytes, item.data);
  }
  // Lookups ignore ASCII case, so UPPER.TXT also opens as upper.txt.
  EXPECT_EQ(ReadAllChars("dat/upper.txt").bytes, Bytes("upper"));
  EXPECT_FALSE(ReadAllChars("dat/empty_folder").opened);
  // pack.out is plain text, so listing it as an archive must fail.
  EXPECT_NE(std::system((packer.string() + " -l pack.out > /dev/null 2>&1").c_str()), 0);
}

// Turns u8 literals into std::string for searching the packer's output.
std::string Utf8(const char8_t *text) { return reinterpret_cast<const char *>(text); }

// Runs the packer on assets/ into dat.FRA; its exit code and what it said.
std::pair<int, std::string> RunPacker() {
  const std::string command = PackerPath().string() + " assets dat.FRA > pack.out 2>&1";
  const int status = std::system(command.c_str());
  const std::vector<uint8_t> said = ReadDiskFile("pack.out");
  // Returns -1 when the packer did not exit normally, for example when killed by a signal.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(said.begin(), said.end())};
}

TEST_F(Packer, LinksAreNotFollowedOutOfOrBackIntoTheTree) {
  if (!fs::exists(PackerPath())) GTEST_SKIP() << "no packer at " << PackerPath();
  WriteFile("assets/sub/a.txt", Bytes("a"));
  WriteFile("outside/secret.txt", Bytes("secret"));
  // sub/loop points back at assets, the parent of sub.
  fs::create_directory_symlink("..", "assets/sub/loop");  // a cycle
  fs::create_directory_symlink(fs::absolute("outside"), "assets/out");
  fs::create_symlink("sub/a.txt", "assets/again.txt");
  // Links are skipped without failing the run.
  const auto [code, said] = RunPacker();
  ASSERT_EQ(code, 0) << said;
  EXPECT_EQ(ReadAllChars("dat/sub/a.txt").bytes, Bytes("a"));
  // None of the three paths reached through links may be in the archive.
  for (const char *path : {"dat/sub/loop/sub/a.txt", "dat/out/secret.txt", "dat/again.txt"}) {
    EXPECT_FALSE(ReadAllChars(path).opened) << path;
  }
}

TEST_F(Packer, NamesTheArchiveCannotTellApartAreRefused) {
  if (!fs::exists(PackerPath())) GTEST_SKIP() << "no packer at " << PackerPath();
  // The cases are names differing only in ASCII case (for files and for folders), two names with
  // no Shift-JIS form, and a backslash inside a name, the archive's own separator.
  struct Case {
    const char *name;
    std::vector<fs::path> files;
    std::vector<std::string> named;  // in the message
  } cases[] = {
      {"ASCII case", {u8"a.txt", u8"A.txt"}, {"assets/a.txt", "assets/A.txt"}},
      {"folders in ASCII case", {u8"img/x", u8"IMG/y"}, {"assets/img", "assets/IMG"}},
      {"outside Shift-JIS", {u8"d/\U0001F600.txt", u8"d/\U0001F603.txt"},
       {Utf8(u8"assets/d/\U0001F600.txt"), Utf8(u8"assets/d/\U0001F603.txt")}},
      {"backslash", {u8"back\\slash.txt"}, {"assets/back\\slash.txt"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so no earlier case's files cause the refusal.
    fs::remove_all("assets");
    for (const fs::path &f : c.files) WriteFile("assets" / f, Bytes("x"));
    // Every case also carries the same valid Shift-JIS name, so the message must name the case's
    // own files.
    WriteFile(u8"assets/ソフト/表.txt", Bytes("a second byte of 0x5C is no backslash"));
    const auto [code, said] = RunPacker();
    // The run must fail, name every listed path in its output and leave no dat.FRA behind.
    EXPECT_NE(code, 0);
    for (const std::string &path : c.named) EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_FALSE(fs::exists("dat.FRA"));
  }
}

}  // namespace
