// The shared text block's name, size and text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "text_block.h"

namespace {

TEST(FormatBlockName, PrefixThenUnsignedDecimalHandle) {
  const struct {
    uint32_t window;
    const char *name;
  } cases[] = {
      {0, "Norvale_Map_0"},
      {500, "Norvale_Map_500"},
      {0x7FFFFFFF, "Norvale_Map_2147483647"},
      {0x80000000, "Norvale_Map_2147483648"},
      {0xFFFFFFFF, "Norvale_Map_4294967295"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(FormatBlockName(c.window), c.name);
  }
}

TEST(GetBlockSize, LengthPlusOneWhileItFitsThirtyTwoBits) {
  const struct {
    uint64_t length;
    bool fits;
    uint32_t size;
  } cases[] = {
      {0, true, 1},
      {5, true, 6},
      {0xFFFFFFFE, true, 0xFFFFFFFF},
      {0xFFFFFFFF, false, 0},
      {0x100000000, false, 0},
      {UINT64_MAX, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    uint32_t size = 0;
    ASSERT_EQ(GetBlockSize(c.length, &size), c.fits);
    if (c.fits) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(GetReadBlockSize, TextNulAndFourSpareBytesOrNone) {
  const struct {
    uint64_t length;
    bool fits;
    uint32_t size;
  } cases[] = {
      {0, true, 5},
      {5, true, 10},
      {4091, true, 4096},  // one page
      {0xFFFFFFFA, true, 0xFFFFFFFF},
      // No room for every spare byte: no block would show the text whole.
      {0xFFFFFFFB, false, 0},
      {0xFFFFFFFE, false, 0},
      {0xFFFFFFFF, false, 0},
      {UINT64_MAX, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    uint32_t size = 0;
    ASSERT_EQ(GetReadBlockSize(c.length, &size), c.fits);
    if (c.fits) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(MeasureBlockText, BytesBeforeTheFirstNulOrTheWholeBlock) {
  const struct {
    const char *rule;
    std::string block;
    size_t length;
  } cases[] = {
      {"text and NUL", std::string("abc\0def", 7), 3},
      {"two NULs", std::string("ab\0c\0", 5), 2},
      {"NUL first", std::string("\0abc", 4), 0},
      {"no NUL: the whole block", "abc", 3},
      {"empty block", "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    // A block of exactly this size, so that a look past its end is caught
    // by the address sanitizer.
    std::unique_ptr<char[]> block(new char[c.block.size()]);
    memcpy(block.get(), c.block.data(), c.block.size());
    EXPECT_EQ(MeasureBlockText(block.get(), c.block.size()), c.length);
  }
}

// The length answer: a 32-bit count on every build. A 32-bit editor's answer
// reaches a 64-bit tool widened by zero or by sign extension; anything else
// is a count no block can take.
TEST(TextLengthFromAnswer, LowThirtyTwoBitsWhenWidenedFromThem) {
  const struct {
    int64_t answer;
    bool read;
    uint32_t length;
  } cases[] = {
      {0, true, 0},
      {5, true, 5},
      {0x7FFFFFFF, true, 0x7FFFFFFF},
      {0x80000000, true, 0x80000000},                  // zero extension
      {-0x80000000LL, true, 0x80000000},               // sign extension of the same bits
      {0xFFFFFFFF, true, 0xFFFFFFFF},                  // read, and too large for a block
      {-1, true, 0xFFFFFFFF},
      {0x100000010LL, false, 0},                       // 4 GiB + 16 from a 64-bit editor
      {0x100000000LL, false, 0},
      {INT64_MAX, false, 0},
      {INT64_MIN, false, 0},
      {-0x80000001LL, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    uint32_t length = 12345;
    ASSERT_EQ(TextLengthFromAnswer(c.answer, &length), c.read);
    if (c.read) {
      EXPECT_EQ(length, c.length);
    }
  }
}

// A delivered text is whole only where its NUL stands at or before the
// length measured for its block. However the editor came to write more (its
// text grew, or its length was short of its text) and wherever it cut it (to
// the block, to the block's pages, one byte short so as not to split a
// character), what runs past the length is asked for again; no length asked
// afterwards could make it whole.
TEST(JudgeDelivery, WholeOnlyWhereItEndsWithinTheLengthMeasured) {
  const uint64_t kLargest = UINT32_MAX - 1 - kGetSpareBytes;  // the largest text a get block takes
  const struct {
    const char *what;
    uint64_t delivered, measured;
    Delivery verdict;
  } cases[] = {
      {"as measured", 5, 5, DELIVERY_WHOLE},
      {"a part (a selection)", 2, 5, DELIVERY_WHOLE},
      {"shrunk since it was measured", 3, 5, DELIVERY_WHOLE},
      {"the empty text", 0, 5, DELIVERY_NOTHING},
      {"the empty text, measured empty", 0, 0, DELIVERY_NOTHING},
      {"a byte where none was measured", 1, 0, DELIVERY_ASK_AGAIN},
      {"grew, cut to the block (its last byte the NUL)", 9, 5, DELIVERY_ASK_AGAIN},
      {"grew, cut one byte short of a split character", 8, 5, DELIVERY_ASK_AGAIN},
      {"grew by one byte", 6, 5, DELIVERY_ASK_AGAIN},
      {"no NUL among the bytes looked at", 6, 5, DELIVERY_ASK_AGAIN},
      // Bytes inserted at its start before the get, the text cut to the
      // block: however long the text is when asked again, it is no text the
      // editor held.
      {"1 KB, 3 bytes inserted, cut to the block", 1024 + 4, 1024, DELIVERY_ASK_AGAIN},
      // A length of 4,091 (a block of one page) and a text of 10,000 bytes
      // of double-byte characters, cut where a character ends.
      {"one-page block, cut where a character ends", 4094, 4091, DELIVERY_ASK_AGAIN},
      {"one-page block, cut to its last byte", 4095, 4091, DELIVERY_ASK_AGAIN},
      {"the largest block, as measured", kLargest, kLargest, DELIVERY_WHOLE},
      {"the largest block, grown", kLargest + 1, kLargest, DELIVERY_ASK_AGAIN},
      {"the largest block, no NUL", kLargest + 1 + kGetSpareBytes, kLargest, DELIVERY_ASK_AGAIN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JudgeDelivery(c.delivered, c.measured), c.verdict);
  }
}

/// A get block as ReadDelivery reads it: its bytes, how large a view the
/// address space has room for, and whether the text's own view is refused.
struct FakeBlock {
  struct Refused {};
  std::string bytes;
  uint32_t room;              // the largest view that can be mapped
  bool textRefused = false;   // the text's view is refused where it is asked for alone
  uint32_t textView = 0;      // the length of the text's view, 0 when none is mapped
  uint32_t windowsLooked = 0;
  uint32_t furthest = 0;      // the end of the furthest byte looked at

  bool MapText(uint32_t n) {
    EXPECT_LE(n, bytes.size()) << "a view past the block";
    if (n > room || (textRefused && windowsLooked > 0)) {
      textView = 0;
      return false;
    }
    textView = n;
    furthest = std::max(furthest, n);
    return true;
  }
  const char *TextBytes() { return bytes.data(); }
  uint32_t MeasureWindow(uint32_t at, uint32_t n) {
    EXPECT_LE(at + n, bytes.size()) << "a window past the block";
    EXPECT_LE(n, kViewWindow);
    ++windowsLooked;
    furthest = std::max(furthest, at + n);
    return static_cast<uint32_t>(MeasureBlockText(bytes.data() + at, n));
  }
  [[noreturn]] void TextRefused() { throw Refused(); }
};

// Reading a delivered block: a text judged whole always comes with a view
// of all of it, whether one view of the bytes looked at found room or the NUL
// had to be looked for a window at a time; no more of the block than the
// length measured and its NUL is ever looked at.
TEST(ReadDelivery, NoWholeTextWithoutAViewOfAllOfIt) {
  const uint32_t kWindow = kViewWindow;
  const struct {
    const char *what;
    uint32_t measured;
    uint32_t nulAt;  // where the editor's NUL stands; UINT32_MAX: nowhere in the block
    uint32_t room;
    bool textRefused;
    Delivery verdict;
    uint32_t length;
    uint32_t windows;  // windows looked through for the NUL
  } cases[] = {
      {"as measured, one view", 5, 5, UINT32_MAX, false, DELIVERY_WHOLE, 5, 0},
      {"shorter, one view", 5, 2, UINT32_MAX, false, DELIVERY_WHOLE, 2, 0},
      {"nothing, one view", 5, 0, UINT32_MAX, false, DELIVERY_NOTHING, 0, 0},
      {"past the length, one view", 5, 7, UINT32_MAX, false, DELIVERY_ASK_AGAIN, 6, 0},
      {"no NUL, one view", 5, UINT32_MAX, UINT32_MAX, false, DELIVERY_ASK_AGAIN, 6, 0},
      // Room for the text, not for the text and the byte after it.
      {"as measured, windows", 2 * kWindow + 10, 2 * kWindow + 10, 2 * kWindow + 10, false,
       DELIVERY_WHOLE, 2 * kWindow + 10, 3},
      {"ends in the first window", 2 * kWindow + 10, 100, kWindow, false, DELIVERY_WHOLE, 100,
       1},
      {"ends on a window's edge", 2 * kWindow, kWindow, kWindow, false, DELIVERY_WHOLE, kWindow,
       2},
      {"no NUL, windows", 2 * kWindow + 10, UINT32_MAX, kWindow, false, DELIVERY_ASK_AGAIN,
       2 * kWindow + 11, 3},
      {"past the length, windows", kWindow, kWindow + 3, kWindow, false, DELIVERY_ASK_AGAIN,
       kWindow + 1, 2},
      {"nothing, windows", 2 * kWindow, 0, kWindow, false, DELIVERY_NOTHING, 0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t size = 0;
    ASSERT_TRUE(GetReadBlockSize(c.measured, &size));
    FakeBlock block;
    block.bytes.assign(size, 'x');
    if (c.nulAt < size) block.bytes[c.nulAt] = '\0';
    block.room = c.room;
    block.textRefused = c.textRefused;
    uint32_t length = 12345;
    EXPECT_EQ(ReadDelivery(block, c.measured, &length), c.verdict);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(block.windowsLooked, c.windows);
    EXPECT_LE(block.furthest, c.measured + 1) << "looked past the length measured and its NUL";
    if (c.verdict == DELIVERY_WHOLE) {
      EXPECT_GE(block.textView, length) << "a whole text without a view of all of it";
    }
  }
}

// Where even the text's own view is refused, the get fails: it never says it
// has a text that it cannot show.
TEST(ReadDelivery, TextWhoseViewIsRefusedIsAFailure) {
  uint32_t size = 0;
  ASSERT_TRUE(GetReadBlockSize(3 * kViewWindow, &size));
  FakeBlock block;
  block.bytes.assign(size, 'x');
  block.bytes[kViewWindow + 5] = '\0';
  block.room = kViewWindow;
  block.textRefused = true;
  uint32_t length = 0;
  EXPECT_THROW(ReadDelivery(block, 3 * kViewWindow, &length), FakeBlock::Refused);
}

}  // namespace
