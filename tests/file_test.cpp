// Files: plain files, the archive-aware lookup, members, limits, streams.
#include <cstring>
#include <thread>

#include "core/log.h"
#include "core/memory.h"
#include "core/stream.h"
#include "fifo_util.h"
#include "file_fixture.h"

using ferro::CurrentFileOps;
using ferro::FileValue;

namespace {

class FileTest : public ScratchFolder {};

// Writes the image BuildArchive makes from `root` to `path`. Tests pass their own PackOptions when
// they need a stored member or the other key.
void PackTo(const fs::path &path, const ferro::fra::PackNode &root, ferro::fra::PackOptions options = {}) {
  WriteFile(path, ferro::fra::BuildArchive(root, options));
}

// No archive exists, so the path is read from disk. Both the plain (0) and the threaded (1) open
// must give every byte, then -1 on each later read.
TEST_F(FileTest, PlainFileWithoutArchiveAndEndStaysEnd) {
  WriteFile("dat/csv/x.csv", Bytes("ab\n"));
  for (int async : {0, 1}) {
    const int f = OpenReadFile("dat/csv/x.csv", async);
    ASSERT_NE(f, 0);
    EXPECT_EQ(ReadFileChar(f), 'a');
    EXPECT_EQ(ReadFileChar(f), 'b');
    EXPECT_EQ(ReadFileChar(f), '\n');
    for (int i = 0; i < 3; i++) EXPECT_EQ(ReadFileChar(f), -1);
    EXPECT_EQ(CloseReadFile(f), 0);
  }
  // A missing file opens as 0, and the file count shows it took no slot.
  EXPECT_EQ(OpenReadFile("dat/csv/missing.csv", 0), 0);
  EXPECT_EQ(ferro::OpenFileCount(), 0);
}

// dat.FRA beside the folder dat stands for that folder, so a.png comes from the archive even
// though the same path exists on disk.
TEST_F(FileTest, ArchiveBesideFolderWinsOverDisk) {
  PackTo("dat.FRA", Folder("", {File("a.png", Bytes("from the archive"))}));
  WriteFile("dat/a.png", Bytes("from disk"));
  WriteFile("dat/b.png", Bytes("only on disk"));
  EXPECT_EQ(ReadAllChars("dat/a.png").bytes, Bytes("from the archive"));
  // "./" and "dat/.." fold away before the lookup, so this path reaches the same member as
  // dat/a.png.
  EXPECT_EQ(ReadAllChars("./dat/../dat/a.png").bytes, Bytes("from the archive"));
  // Not in the archive: not looked for on disk either.
  EXPECT_FALSE(ReadAllChars("dat/b.png").opened);
  // Paths outside the archive's folder are plain files.
  WriteFile("other/c.txt", Bytes("c"));
  EXPECT_EQ(ReadAllChars("other/c.txt").bytes, Bytes("c"));
}

// dat/csv.FRA stands for dat/csv. The cases check ASCII case folding, backslash separators and
// "..". They also check that a name found only inside Sub, or the folder Sub itself, does not
// open.
TEST_F(FileTest, DeeperArchiveAndNamesIgnoreAsciiCase) {
  PackTo("dat/csv.FRA", Folder("", {Folder("Sub", {File("Story.CSV", Bytes("s"))}), File("x.csv", Bytes("x"))}));
  struct Case {
    const char *path;
    const char *want;  // nullptr: the open fails
  } cases[] = {
      {"dat/csv/x.csv", "x"},           {"dat/csv/X.CSV", "x"},
      {"dat/csv/sub/story.csv", "s"},   {"DAT/CSV/SUB/STORY.CSV", "s"},
      {"dat\\csv\\Sub\\Story.CSV", "s"}, {"dat/csv/sub/../x.csv", "x"},
      {"dat/csv/story.csv", nullptr},   {"dat/csv/sub", nullptr},
  };
  // SCOPED_TRACE tags any failure with its path, so the failing case can be told apart.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const ReadResult r = ReadAllChars(c.path);
    EXPECT_EQ(r.opened, c.want != nullptr);
    if (c.want) {
      EXPECT_EQ(r.bytes, Bytes(c.want));
    }
  }
  // An absolute path finds the same archive.
  const std::string absolute = (dir_ / "dat/csv/x.csv").string();
  // An absolute path under the scratch folder must reach the same archive as the relative path.
  EXPECT_EQ(ReadAllChars(absolute.c_str()).bytes, Bytes("x"));
}

TEST_F(FileTest, RealNamesThatDifferInCaseAreFound) {
  // The archive's own spelling differs from the path's folder.
  PackTo("Dat.fra", Folder("", {File("a.txt", Bytes("packed"))}));
  // The path spells dat while the archive on disk is Dat.fra. The lookup must still find it.
  EXPECT_EQ(ReadAllChars("dat/a.txt").bytes, Bytes("packed"));
  // The archive opened above is released before its file is removed.
  ferro::FileSystemEnd();
  fs::remove("Dat.fra");
  // Plain files too: the folder and the file are spelt otherwise on disk.
  WriteFile("Img/Title.PNG", Bytes("png"));
  EXPECT_EQ(ReadAllChars("img/title.png").bytes, Bytes("png"));
}

TEST_F(FileTest, ShiftJisNamesWithBackslashSecondByte) {
  // "ソ" is 0x83 0x5C: its second byte must not split the path.
  const char *folder = "ソフト";
  // Guards the premise of the test. Without a 0x5C byte inside the first character, the cases
  // below would check nothing.
  ASSERT_EQ(static_cast<unsigned char>(folder[1]), 0x5C);
  WriteFile(fs::path(u8"ソフト") / u8"表.txt", Bytes("plain"));
  // The path holds a 0x5C byte inside a character. It must still resolve as one folder name
  // followed by the file.
  const std::string plain = std::string(folder) + "/表.txt";
  EXPECT_EQ(ReadAllChars(plain.c_str()).bytes, Bytes("plain"));

  // The same name is used as a folder inside the archive, where the member path must not split at
  // that byte either.
  PackTo("dat.FRA", Folder("", {Folder(folder, {File("表.txt", Bytes("packed"))})}));
  const std::string member = std::string("dat/") + folder + "/表.txt";
  EXPECT_EQ(ReadAllChars(member.c_str()).bytes, Bytes("packed"));
}

TEST_F(FileTest, CompressedMemberReadInPartsEqualsOneRead) {
  std::vector<uint8_t> data;
  // Six letters repeat, shifted up by one every 1000 bytes. For example, i = 1005 gives
  // "abcabd"[5] + 1 = 'e'. The data repeats enough that the packer compresses it.
  for (int i = 0; i < 20000; i++) data.push_back(static_cast<uint8_t>("abcabd"[i % 6] + (i / 1000)));
  PackTo("dat.FRA", Folder("", {File("big.bin", data)}));
  std::vector<ferro::fra::ListedEntry> listed;
  const auto image = ReadDiskFile("dat.FRA");
  ASSERT_TRUE(ferro::fra::ListArchive(image.data(), image.size(), &listed));
  ASSERT_EQ(listed.size(), 1u);
  // This test treats a packed_size of -1 as a stored member, so it stops unless the member really
  // is compressed.
  ASSERT_NE(listed[0].packed_size, -1) << "the test needs a compressed member";

  // Two handles open the same member. One reads it in a single call, the other in 7777 bytes and
  // then the rest, and both must match the source.
  for (bool async : {false, true}) {
    const ferro::StreamOps &s = ferro::kFileStreamOps;
    void *whole = reinterpret_cast<void *>(ferro::FileOpen("dat/big.bin", async));
    void *parts = reinterpret_cast<void *>(ferro::FileOpen("dat/big.bin", async));
    ASSERT_TRUE(whole && parts);
    std::vector<uint8_t> one(data.size()), two(data.size());
    EXPECT_EQ(s.read(one.data(), 1, one.size(), whole), one.size());
    EXPECT_EQ(s.read(two.data(), 1, 7777, parts), 7777u);
    EXPECT_EQ(s.tell(parts), 7777);
    // The call asks for the full size while 20000 - 7777 = 12223 bytes remain, so it returns
    // 12223.
    EXPECT_EQ(s.read(two.data() + 7777, 1, two.size(), parts), two.size() - 7777);
    EXPECT_EQ(one, data);
    EXPECT_EQ(two, data);
    // A read at the end gives 0, and eof then reports -1.
    EXPECT_EQ(s.read(one.data(), 1, 1, whole), 0u);
    EXPECT_EQ(s.eof(whole), -1);
    EXPECT_EQ(s.close(whole), 0);
    EXPECT_EQ(s.close(parts), 0);
  }
}

TEST_F(FileTest, MembersAndPlainFilesReadWholeElementsAlike) {
  const std::vector<uint8_t> data = Bytes("0123456789");
  WriteFile("disk/ten.bin", data);
  // Written without compression so that the member is read from the file.
  PackTo("dat.FRA", Folder("", {File("ten.bin", data)}), {.compress = false, .use_key = true});
  for (bool async : {false, true}) {
    for (const char *path : {"disk/ten.bin", "dat/ten.bin"}) {
      SCOPED_TRACE(std::string(path) + (async ? " async" : ""));
      const FileValue f = ferro::FileOpen(path, async);
      ASSERT_NE(f, 0);
      const ferro::FileOps &ops = CurrentFileOps();
      char buffer[16] = {};
      // Three 4-byte elements are asked from 10 bytes. Only two whole elements fit, so 2 is
      // returned and the position stops at 8, not 10.
      EXPECT_EQ(ops.read(buffer, 4, 3, f), 2u);  // two whole elements remain
      while (!ops.idle(f)) std::this_thread::yield();
      EXPECT_EQ(std::string(buffer, 8), "01234567");
      EXPECT_EQ(ops.tell(f), 8);
      EXPECT_EQ(ops.read(buffer, 4, 1, f), 0u);
      EXPECT_EQ(ops.eof(f), -1);
      // Origin 2 is the end, so -3 gives position 7. That seek clears the eof flag, and "789"
      // follows.
      EXPECT_EQ(ops.seek(f, -3, 2), 0);
      EXPECT_EQ(ops.eof(f), 0);
      EXPECT_EQ(ops.read(buffer, 1, 3, f), 3u);
      while (!ops.idle(f)) std::this_thread::yield();
      EXPECT_EQ(std::string(buffer, 3), "789");
      // An element size of 0 reads nothing.
      EXPECT_EQ(ops.read(buffer, 0, 3, f), 0u);
      EXPECT_EQ(ops.close(f), 0);
    }
  }
  // A member's seek stays inside its data; a plain file refuses a negative
  // position.
  const FileValue m = ferro::FileOpen("dat/ten.bin");
  // A member clamps its seeks: -5 from the start lands on 0, and 50 lands on its size, 10. Both
  // succeed.
  EXPECT_EQ(CurrentFileOps().seek(m, -5, 0), 0);
  EXPECT_EQ(CurrentFileOps().tell(m), 0);
  EXPECT_EQ(CurrentFileOps().seek(m, 50, 0), 0);
  EXPECT_EQ(CurrentFileOps().tell(m), 10);
  ferro::FileClose(m);
  const FileValue p = ferro::FileOpen("disk/ten.bin");
  // The same negative seek fails on a plain file.
  EXPECT_EQ(CurrentFileOps().seek(p, -5, 0), -1);
  ferro::FileClose(p);
}

// Every one of the kMaxOpenFiles slots is filled. The next open must fail and write the limit
// message to Log.txt in the scratch folder.
TEST_F(FileTest, The513thOpenFailsWithTheLimitMessage) {
  ferro::SetLogFolder(dir_.c_str());
  ferro::CreateLogFile();
  WriteFile("f.txt", Bytes("x"));
  std::vector<int> open;
  for (int i = 0; i < ferro::kMaxOpenFiles; i++) {
    open.push_back(OpenReadFile("f.txt", 0));
    ASSERT_NE(open.back(), 0) << i;
  }
  EXPECT_EQ(OpenReadFile("f.txt", 0), 0);
  ferro::SetLogFolder("");
  const std::vector<uint8_t> log = ReadDiskFile("Log.txt");
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("同時に開けるファイルの数が限界を超えました\r\n"), std::string::npos);

  EXPECT_EQ(CloseReadFile(open[100]), 0);
  // The second close of the same value finds no file and gives -1.
  EXPECT_EQ(CloseReadFile(open[100]), -1);  // already closed
  // The freed slot takes the next file, under a new value.
  const int again = OpenReadFile("f.txt", 0);
  EXPECT_NE(again, 0);
  // The freed slot is reused under a different value, so the stale open[100] cannot name the new
  // file.
  EXPECT_NE(again, open[100]);
  open[100] = again;
  for (int f : open) EXPECT_EQ(CloseReadFile(f), 0);
  EXPECT_EQ(ferro::OpenFileCount(), 0);
}

TEST_F(FileTest, BadFileValues) {
  // No open returned any of these values, so each close and read must give -1 without touching a
  // slot.
  for (int bad : {0, -1, 1, 0x7FFFFFFF, static_cast<int>(0xF0000000u | 513u), static_cast<int>(0xF0000005u)}) {
    EXPECT_EQ(CloseReadFile(bad), -1) << bad;
    EXPECT_EQ(ReadFileChar(bad), -1) << bad;
  }
}

TEST_F(FileTest, ValuesWithoutTheMarkOrOfClosedFilesNameNoFile) {
  WriteFile("f.txt", Bytes("xy"));
  const int f = OpenReadFile("f.txt", 0);
  ASSERT_NE(f, 0);
  // The slot's bits alone, the value without its mark, another check number.
  for (int bad : {f & 0xFFFF, f & 0x0FFFFFFF, (f & 0x0FFFFFFF) | 0x70000000, f ^ 0x00010000, f ^ 0x08000000}) {
    SCOPED_TRACE(bad);
    // Each altered value is refused by both calls, which leaves f untouched for the read after the
    // loop.
    EXPECT_EQ(ReadFileChar(bad), -1);
    EXPECT_EQ(CloseReadFile(bad), -1);
  }
  EXPECT_EQ(ReadFileChar(f), 'x');
  EXPECT_EQ(CloseReadFile(f), 0);
  // A closed value does not name the next file opened in its slot.
  const int next = OpenReadFile("f.txt", 1);
  ASSERT_NE(next, 0);
  // f is refused even though next is open. Next then still reads its first byte, which shows f's
  // read did not reach it.
  EXPECT_EQ(ReadFileChar(f), -1);
  EXPECT_EQ(CloseReadFile(f), -1);
  EXPECT_EQ(ReadFileChar(next), 'x');
  EXPECT_EQ(CloseReadFile(next), 0);
  EXPECT_EQ(ferro::OpenFileCount(), 0);
}

TEST_F(FileTest, ArchivesAreSharedAndReleased) {
  const long blocks = ferro::TrackedBlocks();
  PackTo("dat.FRA", Folder("", {File("a", Bytes("A")), File("b", Bytes("B"))}));
  const int a = OpenReadFile("dat/a", 0);
  const int b = OpenReadFile("dat/b", 1);
  ASSERT_TRUE(a && b);
  // Two members opened in different modes share one open archive.
  EXPECT_EQ(ferro::OpenArchiveCount(), 1);
  EXPECT_EQ(ReadFileChar(b), 'B');
  EXPECT_EQ(ReadFileChar(a), 'A');
  EXPECT_EQ(CloseReadFile(a), 0);
  EXPECT_EQ(CloseReadFile(b), 0);
  // An unreferenced archive stays open for the next file ...
  EXPECT_EQ(ferro::OpenArchiveCount(), 1);
  // ... and shut-down closes it, and any file left open, leaving no block.
  EXPECT_NE(OpenReadFile("dat/a", 0), 0);
  ferro::FileSystemEnd();
  EXPECT_EQ(ferro::OpenArchiveCount(), 0);
  EXPECT_EQ(ferro::OpenFileCount(), 0);
  EXPECT_EQ(ferro::TrackedBlocks(), blocks);
}

TEST_F(FileTest, ArchiveWrittenWithTheRetryKeyOpens) {
  // use_key = false writes the archive with the other key, and it must still open.
  PackTo("dat.FRA", Folder("", {File("a", Bytes("retry"))}), {.compress = true, .use_key = false});
  EXPECT_EQ(ReadAllChars("dat/a").bytes, Bytes("retry"));
}

TEST_F(FileTest, FileNamedLikeAnArchiveThatIsNotOne) {
  // Only a file that reads as an archive stands for the folder.
  WriteFile("dat.FRA", Bytes("this is not an archive at all"));
  WriteFile("dat/a", Bytes("disk"));
  EXPECT_EQ(ReadAllChars("dat/a").bytes, Bytes("disk"));
  // The file that failed to read as an archive is not kept open as one.
  EXPECT_EQ(ferro::OpenArchiveCount(), 0);
}

TEST_F(FileTest, LoadFileToMemoryAndFindFirst) {
  WriteFile("d/one.txt", Bytes("1"));
  WriteFile("d/two.TXT", Bytes("22"));
  WriteFile("d/three.bin", Bytes("333"));
  size_t size = 0;
  // The size comes back through the pointer. The block must be released with TrackedFree.
  void *data = ferro::LoadFileToMemory("d/two.TXT", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(memcmp(data, "22", 2), 0);
  ferro::TrackedFree(data);
  EXPECT_EQ(ferro::LoadFileToMemory("d/none", &size), nullptr);

  const ferro::FileOps &ops = CurrentFileOps();
  ferro::FileInfo info;
  // The pattern matches two.TXT as well, so the match ignores ASCII case. find_next gives 0 while
  // names remain, and the names are sorted because their order is not fixed.
  const FileValue find = ops.find_first("d/*.txt", &info);
  ASSERT_NE(find, -1);
  std::vector<std::string> names{info.name};
  while (ops.find_next(find, &info) == 0) names.push_back(info.name);
  EXPECT_EQ(ops.find_close(find), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "two.TXT"}));
  EXPECT_EQ(ops.find_first("d/*.png", &info), -1);
}

// kPlainFileOps skips the archive lookup, so dat/a reads as "disk" even though dat.FRA holds
// "packed".
TEST_F(FileTest, PlainTableIgnoresArchivesAndClosesThreadedFiles) {
  PackTo("dat.FRA", Folder("", {File("a", Bytes("packed"))}));
  WriteFile("dat/a", Bytes("disk"));
  const ferro::FileOps &ops = ferro::kPlainFileOps;
  for (int async : {0, 1}) {
    const FileValue f = ops.open("dat/a", 0, 0, async);
    ASSERT_NE(f, 0);
    char buffer[8] = {};
    // Eight 1-byte elements are asked, and the four that exist are returned.
    EXPECT_EQ(ops.read(buffer, 1, sizeof buffer, f), 4u);
    while (!ops.idle(f)) std::this_thread::yield();
    EXPECT_EQ(std::string(buffer, 4), "disk");
    EXPECT_EQ(ops.close(f), 0);  // a threaded file's close succeeds too
  }
  EXPECT_EQ(ops.open("dat/none", 0, 0, 1), 0);
}

TEST_F(FileTest, FileThatShrinksWhileOpenEndsWhereItsDataStops) {
  const std::vector<uint8_t> data = Bytes("abcdefgh");
  // The member is stored, so its bytes are read from the archive file; it
  // is the only one, its data right after the 24-byte header.
  struct Case {
    const char *path;
    const char *cut;
    uintmax_t cut_to;
  } cases[] = {{"disk.bin", "disk.bin", 3}, {"dat/m.bin", "dat.FRA", 24 + 3}};
  for (const Case &c : cases) {
    for (int async : {0, 1}) {
      SCOPED_TRACE(std::string(c.path) + (async ? " async" : ""));
      // Each pass rewrites both files. Ending the file system first makes the archive read afresh
      // instead of the one cut in the last pass.
      ferro::FileSystemEnd();  // the archive is read afresh
      WriteFile("disk.bin", data);
      PackTo("dat.FRA", Folder("", {File("m.bin", data)}), {.compress = false, .use_key = true});
      const int f = OpenReadFile(c.path, async);
      ASSERT_NE(f, 0);
      EXPECT_EQ(ReadFileChar(f), 'a');
      EXPECT_EQ(ReadFileChar(f), 'b');
      fs::resize_file(c.cut, c.cut_to);
      // 'c' lies before the cut and still reads. Every read after it gives -1.
      EXPECT_EQ(ReadFileChar(f), 'c');
      for (int i = 0; i < 3; i++) EXPECT_EQ(ReadFileChar(f), -1);
      EXPECT_EQ(CloseReadFile(f), 0);
    }
  }
}

TEST_F(FileTest, FifosAreNeitherFilesNorArchivesAndNeverWaitedOn) {
  // The file itself, plain and threaded.
  ASSERT_TRUE(MakeFifo("pipe.txt"));
  for (int async : {0, 1}) {
    SCOPED_TRACE(async);
    int f = -1;
    // Opening a FIFO must fail with 0 at once in both modes. The helper frees a stuck open so the
    // test cannot hang.
    EXPECT_TRUE(ReturnsWithoutBlocking("pipe.txt", [&] { f = OpenReadFile("pipe.txt", async); }));
    EXPECT_EQ(f, 0);
  }
  // A FIFO where an archive would stand for the folder: the disk is read.
  ASSERT_TRUE(MakeFifo("dat.FRA"));
  WriteFile("dat/a.txt", Bytes("disk"));
  ReadResult r;
  // The FIFO named dat.FRA must not be opened or waited on as an archive, so dat/a.txt comes from
  // disk.
  EXPECT_TRUE(ReturnsWithoutBlocking("dat.FRA", [&] { r = ReadAllChars("dat/a.txt"); }));
  EXPECT_EQ(r.bytes, Bytes("disk"));
  EXPECT_EQ(ferro::OpenFileCount(), 0);
}

TEST(MemoryStream, SeekClampsAndReadTakesWholeElements) {
  const char data[] = "0123456789";
  ferro::MemoryStream m = ferro::MakeMemoryStream(data, 10);
  const ferro::StreamOps &s = ferro::kMemoryStreamOps;
  char buffer[16];
  // From 10 bytes, five 4-byte elements are asked. Two fit, leaving the position at 8 and eof at
  // -1.
  EXPECT_EQ(s.read(buffer, 4, 5, &m), 2u);
  EXPECT_EQ(s.tell(&m), 8);
  EXPECT_EQ(s.eof(&m), -1);  // the request could not be filled
  // The seek is -100 from the current position, which clamps to 0 and clears eof. The seek to 100
  // from the start then clamps to 10.
  EXPECT_EQ(s.seek(&m, -100, 1), 0);
  EXPECT_EQ(s.tell(&m), 0);
  EXPECT_EQ(s.eof(&m), 0);
  EXPECT_EQ(s.seek(&m, 100, 0), 0);
  EXPECT_EQ(s.tell(&m), 10);
  EXPECT_EQ(s.read(buffer, 1, 1, &m), 0u);
  // The seek is -2 from the end, giving position 8, so the read returns "89".
  EXPECT_EQ(s.seek(&m, -2, 2), 0);
  EXPECT_EQ(s.read(buffer, 1, 2, &m), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(s.idle(&m), 1);
}

}  // namespace
