// The shared text block's name, size and text.

#include <gtest/gtest.h>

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

TEST(GetReadBlockSize, TextNulAndASpareByteWhileTheyFit) {
  const struct {
    uint64_t length;
    bool fits;
    uint32_t size;
  } cases[] = {
      {0, true, 2},
      {5, true, 7},
      {0xFFFFFFFD, true, 0xFFFFFFFF},
      {0xFFFFFFFE, true, 0xFFFFFFFF},  // no room for the spare byte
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

// A delivered text is whole when it ends before the block's spare byte, or
// when the length asked again is exactly what arrived; anything else is asked
// for again, however the editor came to write it.
TEST(JudgeDelivery, WholeOnlyWhereTheBlockOrTheLengthAskedAgainSaysSo) {
  const uint64_t kNotAsked = 999999;  // a length that matches nothing here
  const uint64_t kLargest = UINT32_MAX - 1;  // 4 GiB - 2: a block with no spare byte
  const struct {
    const char *what;
    uint64_t delivered, size, lengthAgain;
    bool needsLength;
    Delivery verdict;
  } cases[] = {
      {"as measured", 5, 7, kNotAsked, false, DELIVERY_WHOLE},
      {"a part (a selection)", 2, 7, kNotAsked, false, DELIVERY_WHOLE},
      {"the empty text", 0, 7, kNotAsked, false, DELIVERY_NOTHING},
      {"the empty text in a block of 1", 0, 1, kNotAsked, false, DELIVERY_NOTHING},
      {"grew, cut to the block, length now more", 6, 7, 9, true, DELIVERY_ASK_AGAIN},
      {"grew, cut to the block, length now that", 6, 7, 6, true, DELIVERY_WHOLE},
      {"no NUL in the block", 7, 7, 12, true, DELIVERY_ASK_AGAIN},
      {"no NUL, length now that", 7, 7, 7, true, DELIVERY_WHOLE},
      // An editor whose length is 2 pages short, writing what its view holds.
      {"short length, text cut to the view", 4095, 1810, 1808, true, DELIVERY_ASK_AGAIN},
      // An editor that writes one byte more than its length (3) and no NUL.
      {"one byte more than the length", 4, 5, 3, true, DELIVERY_ASK_AGAIN},
      {"length now less than delivered", 6, 7, 4, true, DELIVERY_ASK_AGAIN},
      {"4 GiB - 2 bytes, as measured", kLargest, kLargest + 1, kLargest, true, DELIVERY_WHOLE},
      {"4 GiB - 2 bytes, grown since", kLargest, kLargest + 1, kLargest + 5, true,
       DELIVERY_ASK_AGAIN},
      {"4 GiB - 2 bytes, shrunk since", kLargest, kLargest + 1, 10, true, DELIVERY_ASK_AGAIN},
      {"4 GiB - 1 bytes, no NUL", kLargest + 1, kLargest + 1, kLargest, true, DELIVERY_ASK_AGAIN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DeliveryNeedsLength(c.delivered, c.size), c.needsLength);
    EXPECT_EQ(JudgeDelivery(c.delivered, c.size, c.lengthAgain), c.verdict);
  }
}

}  // namespace
