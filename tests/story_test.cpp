// The stage schedule loader.
#include <cstring>

#include "field/story.h"
#include "file_fixture.h"

namespace {

// Character source for ReadStory; at is the index of the next character to hand out.
struct Text {
  std::string bytes;
  size_t at = 0;
};
// Hands out the next byte as 0 to 255, casting through unsigned char so a high byte is never taken
// for the end, and -1 once the text runs out.
int NextChar(void *source) {
  Text *t = static_cast<Text *>(source);
  return t->at < t->bytes.size() ? static_cast<unsigned char>(t->bytes[t->at++]) : -1;
}
// Clears the table first so rows from an earlier read cannot pass for results of this one, then
// feeds the text in through NextChar.
void Read(const std::string &text) {
  ResetStory();
  Text t{text};
  ReadStory(NextChar, &t);
}
// True when every head, real and tail value in the rows from index from on is zero, that is,
// untouched by the read.
bool AllZero(size_t from = 0) {
  for (size_t r = from; r < story.size(); r++) {
    const story_row &row = story[r];
    for (int v : row.head) if (v) return false;
    for (double v : row.real) if (v != 0.0) return false;
    for (int v : row.tail) if (v) return false;
  }
  return true;
}

// Two lines the reader skips: in every test the first row comes from the third line.
const char *kHeader = "kind,x,y,vx,vy,angle,a,b,c,d,e,f,g,h,i,j,k,l\nheader two\n";

TEST(Story, FullRowInColumnOrder) {
  Read(std::string(kHeader) +
       "1,-2,+3,0.5,-1.25e2,7,6,7,8,9,10,11,12,13,14,15,16,17\r\n"
       "  42, x9,3.9,.5,1e,2.5E-1,,-0,2147483648,-2147483649,5abc,0,0,0,0,0,0,99\n");
  const story_row &a = story[0];
  EXPECT_EQ(a.head[0], 1);
  EXPECT_EQ(a.head[1], -2);
  EXPECT_EQ(a.head[2], 3);
  EXPECT_DOUBLE_EQ(a.real[0], 0.5);
  EXPECT_DOUBLE_EQ(a.real[1], -125.0);
  EXPECT_DOUBLE_EQ(a.real[2], 7.0);
  for (int i = 0; i < 12; i++) EXPECT_EQ(a.tail[i], 6 + i);  // "17\r" converts to 17
  const story_row &b = story[1];
  EXPECT_EQ(b.head[0], 42);
  EXPECT_EQ(b.head[1], 0);    // no digits
  EXPECT_EQ(b.head[2], 3);    // stops at the point
  EXPECT_DOUBLE_EQ(b.real[0], 0.5);
  EXPECT_DOUBLE_EQ(b.real[1], 1.0);   // an exponent without digits is not taken
  EXPECT_DOUBLE_EQ(b.real[2], 0.25);
  EXPECT_EQ(b.tail[0], 0);  // empty field
  EXPECT_EQ(b.tail[1], 0);
  EXPECT_EQ(b.tail[2], 2147483647);  // saturates
  EXPECT_EQ(b.tail[3], -2147483647 - 1);
  EXPECT_EQ(b.tail[4], 5);
  EXPECT_EQ(b.tail[11], 99);
  EXPECT_TRUE(AllZero(2));
}

TEST(Story, CommentRestartsTheFieldOnTheNextLine) {
  // The slash drops 3.5 and the rest of its line, and the row goes on with the next line, so 7 and
  // 8 fill head[1] and head[2].
  Read(std::string(kHeader) + "12,3.5/ a comment, with commas\n7,8\n");
  EXPECT_EQ(story[0].head[0], 12);
  EXPECT_EQ(story[0].head[1], 7);
  EXPECT_EQ(story[0].head[2], 8);
}

TEST(Story, EndsOfFile) {
  struct Case {
    const char *name;
    std::string text;
  } zero_cases[] = {
      {"header only", kHeader},
      {"end inside the first header line", "kind,x,y"},
      {"end inside the second header line", "one\ntwo"},
      {"end inside a comment", std::string(kHeader) + "5/ no line feed"},
  };
  // Each text ends before any complete data field, so no value may reach the table.
  for (const Case &c : zero_cases) {
    SCOPED_TRACE(c.name);
    Read(c.text);
    EXPECT_TRUE(AllZero());
  }
  // The complete fields of an unterminated last line are kept; the
  // unfinished one is not.
  Read(std::string(kHeader) + "4,5,6");
  EXPECT_EQ(story[0].head[0], 4);
  EXPECT_EQ(story[0].head[1], 5);
  EXPECT_EQ(story[0].head[2], 0);
}

TEST(Story, LimitsKeepEverythingInBounds) {
  // A field far longer than the buffer keeps its first characters.
  Read(std::string(kHeader) + std::string(63, '1').replace(0, 1, "2") + std::string(500, '9') + ",3\n");
  EXPECT_EQ(story[0].head[0], 2147483647);
  EXPECT_EQ(story[0].head[1], 3);
  // 60 spaces and 123 make 63 characters, so 45 is cut off; the leading spaces are skipped.
  Read(std::string(kHeader) + std::string(60, ' ') + "12345,1\n");
  EXPECT_EQ(story[0].head[0], 123);  // cut after 63 characters

  // Rows past the table's end are not read.
  std::string text = kHeader;
  // Row r reads r, 1, 2 and on, so every column after the first holds its own index.
  for (int r = 0; r < STORY_ROWS + 20; r++) {
    text += std::to_string(r);
    for (int c = 1; c < STORY_COLUMNS; c++) text += "," + std::to_string(c);
    text += "\n";
  }
  Read(text);
  // Row 0 keeps its own 0: the twenty extra rows did not wrap onto the start of the table.
  EXPECT_EQ(story[0].head[0], 0);
  EXPECT_EQ(story[STORY_ROWS - 1].head[0], STORY_ROWS - 1);
  EXPECT_EQ(story[STORY_ROWS - 1].tail[11], 17);
}

class StoryFile : public ScratchFolder {};

TEST_F(StoryFile, LoadsFromDiskOrFromTheArchive) {
  ResetStory();
  LoadStory();  // no file: the table keeps its zeros
  EXPECT_TRUE(AllZero());

  WriteFile("dat/csv/storyH0.csv", Bytes(std::string(kHeader) + "1,2,3,4.5\n"));
  LoadStory();
  EXPECT_EQ(story[0].head[2], 3);
  EXPECT_DOUBLE_EQ(story[0].real[0], 4.5);

  // With the loose file gone, the same load finds the csv inside dat.FRA.
  fs::remove_all("dat");
  ferro::fra::PackNode csv = Folder("csv", {File("storyH0.csv", Bytes(std::string(kHeader) + "9,8\n"))});
  WriteFile("dat.FRA", ferro::fra::BuildArchive(Folder("", {csv})));
  ResetStory();
  LoadStory();
  EXPECT_EQ(story[0].head[0], 9);
  EXPECT_EQ(story[0].head[1], 8);
  EXPECT_EQ(ferro::OpenFileCount(), 0);
}

}  // namespace
