// The UTF-8 coder: UTF-8 to UTF-16 and back, strict both ways, on texts
// taken in stretches cut anywhere; and the console's pieces where the ANSI
// code page is UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output.h"
#include "utf8.h"

namespace {

// What decoding a whole input gave.
struct Decoded {
  // Every UTF-16 unit written over all the chunks, in order. When there is a fault, only the units
  // decoded before it.
  std::u16string units;
  // The decoder's fault, read after FinishUtf8Decoding. It stays UTF8_WELL_FORMED when the whole
  // input decoded.
  Utf8Fault fault;
  // Byte offset, counted from the input's start, of the sequence the fault spoils. A dropped
  // byte-order mark still counts toward it.
  size_t faultOffset;
  // Copied from the decoder once the input is finished.
  bool droppedByteOrderMark;
};

// Decodes `bytes` taken in stretches of `stretch` bytes (all at once when 0),
// into chunks of `room` units, and ends the input.
Decoded DecodeInStretches(const std::string &bytes, size_t stretch, size_t room) {
  Utf8Decoder decoder;
  std::u16string out;
  std::vector<char16_t> chunk(room);
  // A stretch of 0 becomes a step one longer than the input, so the whole input goes in one
  // stretch. For 3 bytes the step is 4: the pass at 0 takes n = 3, and 4 ends the loop.
  const size_t step = stretch == 0 ? bytes.size() + 1 : stretch;
  // `from == 0` forces one pass even for empty input, so DecodeUtf8 is called once with zero bytes
  // before the decoder is finished.
  for (size_t from = 0; from < bytes.size() || from == 0; from += step) {
    // The last stretch is whatever remains. For example, 7 bytes in stretches of 3 give 3, 3 and
    // 1.
    const size_t n = bytes.size() - from < step ? bytes.size() - from : step;
    // A call may stop before the stretch is used up when the chunk runs out of room, so the rest
    // of the stretch is offered again until it is all taken.
    for (size_t at = 0;;) {
      const CodeStep s = DecodeUtf8(decoder, bytes.data() + from + at, n - at, chunk.data(), room);
      // No call may write past the room it was given.
      EXPECT_LE(s.written, room);
      out.append(chunk.data(), s.written);
      at += s.taken;
      // Stop at a fault, since a faulted decoder takes nothing more, or once the stretch is
      // consumed.
      if (decoder.fault != UTF8_WELL_FORMED || at == n) break;
      // With no fault and bytes left, a call that takes nothing would make this loop spin forever.
      if (s.taken == 0) {
        ADD_FAILURE() << "a call stopped early and took nothing";
        break;
      }
    }
    // After a fault, later stretches are not offered at all.
    if (decoder.fault != UTF8_WELL_FORMED) break;
  }
  // Finishing is what turns a sequence left open at the end into a fault (the cases ending "at the
  // end" expect UTF8_TRUNCATED). Its result must agree with the fault it leaves.
  const bool whole = FinishUtf8Decoding(decoder);
  EXPECT_EQ(whole, decoder.fault == UTF8_WELL_FORMED);
  return {out, decoder.fault, decoder.faultOffset, decoder.droppedByteOrderMark};
}

// What encoding a whole input gave.
struct Encoded {
  std::string bytes;
  // The encoder's only fault: a surrogate that is not half of a pair.
  bool unpairedSurrogate;
  // Unit offset of that surrogate, counted from the first unit given.
  size_t faultOffset;
};

// Encodes `units` in stretches of `stretch` units (all at once when 0) into chunks of `room`
// bytes, then ends the input. It uses the same loop as DecodeInStretches, with unpairedSurrogate
// as the fault.
Encoded EncodeInStretches(const std::u16string &units, size_t stretch, size_t room) {
  Utf8Encoder encoder;
  std::string out;
  std::vector<char> chunk(room);
  const size_t step = stretch == 0 ? units.size() + 1 : stretch;
  for (size_t from = 0; from < units.size() || from == 0; from += step) {
    const size_t n = units.size() - from < step ? units.size() - from : step;
    for (size_t at = 0;;) {
      const CodeStep s = EncodeUtf8(encoder, units.data() + from + at, n - at, chunk.data(), room);
      EXPECT_LE(s.written, room);
      out.append(chunk.data(), s.written);
      at += s.taken;
      // Stop once a surrogate is refused, or when the stretch is used up.
      if (encoder.unpairedSurrogate || at == n) break;
      if (s.taken == 0) {
        ADD_FAILURE() << "a call stopped early and took nothing";
        break;
      }
    }
    if (encoder.unpairedSurrogate) break;
  }
  // Finishing must refuse a high surrogate still held at the end, as in the case {u'a', 0xD83D},
  // which expects offset 1.
  const bool whole = FinishUtf8Encoding(encoder);
  EXPECT_EQ(whole, !encoder.unpairedSurrogate);
  return {out, encoder.unpairedSurrogate, encoder.faultOffset};
}

// Each character at the edges of UTF-8's forms, and those around the
// surrogates, with its UTF-16 units spelled out.
const struct {
  // Used only to label each check.
  const char *name;
  // The character's UTF-8 form. The U+0000 row gives an explicit length of 1, because a
  // std::string built from a literal stops at the NUL.
  std::string bytes;
  // One unit up to U+FFFF; from U+10000 on, a high surrogate followed by a low one.
  std::u16string units;
} kEdges[] = {
    {"U+0000", std::string(1, '\0'), std::u16string(1, u'\0')},
    {"U+007F", "\x7F", u"\x007F"},
    {"U+0080", "\xC2\x80", u"\x0080"},
    {"U+07FF", "\xDF\xBF", u"\x07FF"},
    {"U+0800", "\xE0\xA0\x80", u"\x0800"},
    {"U+D7FF", "\xED\x9F\xBF", u"\xD7FF"},
    {"U+E000", "\xEE\x80\x80", u"\xE000"},
    {"U+FFFD", "\xEF\xBF\xBD", u"\xFFFD"},
    {"U+FFFF", "\xEF\xBF\xBF", u"\xFFFF"},
    {"U+10000", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
    {"U+1F600", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
};

TEST(DecodeUtf8, DecodesEachFormAtItsEdges) {
  for (const auto &c : kEdges) {
    SCOPED_TRACE(c.name);
    // Whole input, with room for every form at once.
    const Decoded d = DecodeInStretches(c.bytes, 0, 16);
    EXPECT_EQ(d.fault, UTF8_WELL_FORMED);
    EXPECT_EQ(d.units, c.units);
    // Between other characters, and in chunks of the least room.
    const Decoded between = DecodeInStretches("a" + c.bytes + "\xC3\xA9", 0, 2);
    EXPECT_EQ(between.units, u"a" + c.units + u"\x00E9");
  }
}

TEST(EncodeUtf8, EncodesEachFormAtItsEdges) {
  for (const auto &c : kEdges) {
    SCOPED_TRACE(c.name);
    const Encoded e = EncodeInStretches(c.units, 0, 16);
    EXPECT_FALSE(e.unpairedSurrogate);
    EXPECT_EQ(e.bytes, c.bytes);
    // Room 4 is the longest UTF-8 form, so each character has to fit on its own.
    const Encoded between = EncodeInStretches(u"a" + c.units + u"\x00E9", 0, 4);
    EXPECT_EQ(between.bytes, "a" + c.bytes + "\xC3\xA9");
  }
}

// Every fault, where it is found, and where it lies: the offset of the
// sequence it spoils, counted from the input's start. What comes before it
// is decoded.
TEST(DecodeUtf8, FindsTheFirstFaultAndWhereItsSequenceBegins) {
  const struct {
    const char *rule;
    std::string bytes;
    Utf8Fault fault;
    // Where the spoiled sequence begins, not where the bad byte sits. For "\xE3\x81" "A" that is
    // 0, the lead byte, not 2.
    size_t offset;
    std::u16string before;  // the units decoded before the fault
  } cases[] = {
      {"a continuation byte first", "\x80", UTF8_LONE_CONTINUATION, 0, u""},
      {"BF after text", "ab\xBF", UTF8_LONE_CONTINUATION, 2, u"ab"},
      {"one continuation byte too many", "\xC3\xA9\x80", UTF8_LONE_CONTINUATION, 2, u"\x00E9"},
      {"a four-byte form with a fifth", "\xF0\x9F\x98\x80\x80", UTF8_LONE_CONTINUATION, 4,
       {0xD83D, 0xDE00}},

      {"a two-byte lead before ASCII", "x\xC3" "A", UTF8_BROKEN_SEQUENCE, 1, u"x"},
      {"a three-byte form broken at its third", "\xE3\x81" "A", UTF8_BROKEN_SEQUENCE, 0, u""},
      {"a four-byte form broken at its fourth", "\xF0\x9F\x98" "A", UTF8_BROKEN_SEQUENCE, 0, u""},
      {"a lead byte before a lead byte", "\xC3\xC3\xA9", UTF8_BROKEN_SEQUENCE, 0, u""},
      {"a lead byte as a third byte", "\xE3\x81\xC3\xA9", UTF8_BROKEN_SEQUENCE, 0, u""},
      {"a lead byte before a NUL", std::string("\xE3\x81\0", 3), UTF8_BROKEN_SEQUENCE, 0, u""},
      {"E0 before ASCII is broken, not overlong", "\xE0" "A", UTF8_BROKEN_SEQUENCE, 0, u""},

      {"a two-byte lead at the end", "ab\xC3", UTF8_TRUNCATED, 2, u"ab"},
      {"two of three bytes at the end", "\xE3\x81", UTF8_TRUNCATED, 0, u""},
      {"three of four bytes at the end", "a\xF0\x9F\x98", UTF8_TRUNCATED, 1, u"a"},
      {"F4 alone at the end", "\xF4", UTF8_TRUNCATED, 0, u""},

      {"C0 80, the long form of NUL", "\xC0\x80", UTF8_OVERLONG, 0, u""},
      {"C1 BF, U+007F long", "a\xC1\xBF", UTF8_OVERLONG, 1, u"a"},
      {"C0 alone at the end", "\xC0", UTF8_OVERLONG, 0, u""},
      {"E0 80 80, NUL in three bytes", "\xE0\x80\x80", UTF8_OVERLONG, 0, u""},
      {"E0 9F BF, U+07FF in three bytes", "\xE0\x9F\xBF", UTF8_OVERLONG, 0, u""},
      {"E0 80 at the end is overlong already", "\xE0\x80", UTF8_OVERLONG, 0, u""},
      {"F0 80 80 80, NUL in four bytes", "\xF0\x80\x80\x80", UTF8_OVERLONG, 0, u""},
      {"F0 8F BF BF, U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", UTF8_OVERLONG, 0, u""},

      {"ED A0 80, U+D800", "\xED\xA0\x80", UTF8_SURROGATE, 0, u""},
      {"ED AF BF, U+DBFF", "\xED\xAF\xBF", UTF8_SURROGATE, 0, u""},
      {"ED B0 80, U+DC00", "\xED\xB0\x80", UTF8_SURROGATE, 0, u""},
      {"ED BF BF, U+DFFF", "z\xED\xBF\xBF", UTF8_SURROGATE, 1, u"z"},
      {"a surrogate pair encoded one half at a time", "\xED\xA0\xBD\xED\xB8\x80", UTF8_SURROGATE,
       0, u""},
      {"ED A0 at the end is a surrogate already", "\xED\xA0", UTF8_SURROGATE, 0, u""},

      {"F4 90 80 80, U+110000", "\xF4\x90\x80\x80", UTF8_BEYOND_UNICODE, 0, u""},
      {"F4 BF BF BF", "\xF4\xBF\xBF\xBF", UTF8_BEYOND_UNICODE, 0, u""},
      {"F5 80 80 80", "\xF5\x80\x80\x80", UTF8_BEYOND_UNICODE, 0, u""},
      {"F7 BF BF BF", "\xF7\xBF\xBF\xBF", UTF8_BEYOND_UNICODE, 0, u""},
      {"F8, an old five-byte form", "\xF8\x88\x80\x80\x80", UTF8_BEYOND_UNICODE, 0, u""},
      {"FC, an old six-byte form", "\xFC\x84\x80\x80\x80\x80", UTF8_BEYOND_UNICODE, 0, u""},
      {"FE", "\xFE", UTF8_BEYOND_UNICODE, 0, u""},
      {"FF after text", "ok\xFF", UTF8_BEYOND_UNICODE, 2, u"ok"},

      {"only the first fault counts", "a\xE3\x81\x82\xC0\x80\x80\xFF", UTF8_OVERLONG, 4,
       u"a\x3042"},
      {"offsets count a byte-order mark", "\xEF\xBB\xBF" "ab\x80", UTF8_LONE_CONTINUATION, 5,
       u"ab"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    // Room 64 is larger than any case's output, so chunking plays no part in where the fault is
    // found.
    const Decoded d = DecodeInStretches(c.bytes, 0, 64);
    EXPECT_EQ(d.fault, c.fault);
    EXPECT_EQ(d.faultOffset, c.offset);
    EXPECT_EQ(d.units, c.before);
  }
}

// Every byte from F5 on begins nothing.
TEST(DecodeUtf8, RefusesEveryByteFromF5On) {
  // The eleven bytes F5 through FF. Each is followed by three continuation bytes, which would make
  // a complete four-byte form if the lead were allowed.
  for (int byte = 0xF5; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const Decoded d = DecodeInStretches(std::string("a") + static_cast<char>(byte) + "\x80\x80\x80",
                                        0, 8);
    EXPECT_EQ(d.fault, UTF8_BEYOND_UNICODE);
    // Offset 1, because of the leading "a".
    EXPECT_EQ(d.faultOffset, 1u);
  }
}

TEST(DecodeUtf8, DropsAByteOrderMarkOnlyAtTheStart) {
  const struct {
    const char *rule;
    std::string bytes;
    std::u16string units;
    bool dropped;
  } cases[] = {
      {"a mark, then text", "\xEF\xBB\xBF" "ab", u"ab", true},
      {"a mark alone", "\xEF\xBB\xBF", u"", true},
      {"a second mark is a character", "\xEF\xBB\xBF\xEF\xBB\xBF" "a", u"\xFEFF" "a", true},
      {"a mark after text is a character", "a\xEF\xBB\xBF", u"a\xFEFF", false},
      {"no mark", "ab", u"ab", false},
      {"the empty input", "", u"", false},
      {"U+FFFE is no mark", "\xEF\xBF\xBE" "a", u"\xFFFE" "a", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    // Room 8 holds every case's units in one chunk.
    const Decoded d = DecodeInStretches(c.bytes, 0, 8);
    EXPECT_EQ(d.fault, UTF8_WELL_FORMED);
    EXPECT_EQ(d.units, c.units);
    // Set only when the input's first three bytes are the mark. A second mark right after it is
    // kept as U+FEFF.
    EXPECT_EQ(d.droppedByteOrderMark, c.dropped);
  }
}

// Inputs whose sequences every cut of the stretches falls into: a cut after
// any byte, and stretches of 1 to 5 bytes, into the least room and more,
// give what the whole input in one stretch gives.
TEST(DecodeUtf8, AnyCutOfTheStretchesGivesTheSameResult) {
  // Each input is well-formed or ends in one fault, and its sequences lie so that some cut falls
  // inside each form.
  const std::string inputs[] = {
      "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z\xF4\x8F\xBF\xBF\xEF\xBF\xBF",
      "\xEF\xBB\xBF\xE2\x82\xAC" "b",   // a mark
      "\xEF\xBB\xBF\xEF\xBB\xBF",         // a mark and the character
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",  // pairs only
      "ab\xE3\x81" "A",                   // broken
      "\xC3\xA9\xF0\x9F\x98",             // truncated
      "x\xE0\x80\x80",                    // overlong
      "\xE3\x81\x82\xED\xA0\x80",         // a surrogate
      "\xF0\x9F\x98\x80\xF4\x90\x80\x80",  // beyond
      "a\x80",                            // a lone continuation byte
  };
  for (const std::string &input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    // The reference result: one stretch, roomy chunks.
    const Decoded whole = DecodeInStretches(input, 0, 64);
    auto expectSame = [&](const Decoded &d) {
      EXPECT_EQ(d.units, whole.units);
      EXPECT_EQ(d.fault, whole.fault);
      EXPECT_EQ(d.faultOffset, whole.faultOffset);
      EXPECT_EQ(d.droppedByteOrderMark, whole.droppedByteOrderMark);
    };
    // Cuts run from 0 to the input's size inclusive, so an empty first part and an empty second
    // part are both tried.
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      Utf8Decoder decoder;
      char16_t units[64];
      std::u16string out;
      const CodeStep first = DecodeUtf8(decoder, input.data(), cut, units, 64);
      out.append(units, first.written);
      if (decoder.fault == UTF8_WELL_FORMED) {
        // Without a fault, the first call must take every byte it was offered, including a lead it
        // cannot finish yet. For "ab\xE3\x81" "A" cut at 3, it takes 3 bytes and holds E3.
        EXPECT_EQ(first.taken, cut);
        const CodeStep second =
            DecodeUtf8(decoder, input.data() + cut, input.size() - cut, units, 64);
        out.append(units, second.written);
      }
      // Finishing surfaces a truncation that only the end of input reveals.
      FinishUtf8Decoding(decoder);
      expectSame({out, decoder.fault, decoder.faultOffset, decoder.droppedByteOrderMark});
    }
    for (size_t stretch = 1; stretch <= 5; ++stretch) {
      // Room 2 is the least for a pair; 3 and 5 leave odd space at a chunk's end.
      for (size_t room : {2u, 3u, 5u}) {
        SCOPED_TRACE("stretches of " + std::to_string(stretch) + ", room " +
                     std::to_string(room));
        expectSame(DecodeInStretches(input, stretch, room));
      }
    }
  }
}

// Each chunk of units says where in the input its first character begins;
// stepping through the chunk's characters from there, by their UTF-8
// lengths, names each refused character's offset. A pair is never split
// between chunks.
TEST(DecodeUtf8, EachChunkSaysWhereItsFirstCharacterBegins) {
  // a, €, 😀, b at offsets 0, 1, 4, 8
  const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80" "b";
  const struct {
    const char *rule;
    std::string bytes;
    // A stretch of 0 means the whole input. Room is the chunk size in units.
    size_t stretch, room;
    std::vector<size_t> starts;  // of each chunk written
  } cases[] = {
      {"two units a chunk: the pair has one of its own", text, 0, 2, {0, 4, 8}},
      {"three units: the pair waits for the next chunk", text, 0, 3, {0, 4}},
      {"a mark takes three bytes and no unit", "\xEF\xBB\xBF" + text, 0, 2, {3, 7, 11}},
      {"stretches of one byte", text, 1, 8, {0, 1, 4, 8}},
      {"the pair completed by the next stretch", text, 6, 8, {0, 4}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    Utf8Decoder decoder;
    std::vector<char16_t> units(c.room);
    std::vector<size_t> starts;
    // Unlike DecodeInStretches, the step is the plain size. Every case here is non-empty, so no
    // pass is needed for empty input.
    const size_t step = c.stretch == 0 ? c.bytes.size() : c.stretch;
    for (size_t from = 0; from < c.bytes.size(); from += step) {
      const size_t n = std::min(step, c.bytes.size() - from);
      // A call that only takes part of a sequence writes nothing, yet its bytes are taken, so the
      // loop moves on without a failure.
      for (size_t at = 0; at < n;) {
        const CodeStep s = DecodeUtf8(decoder, c.bytes.data() + from + at, n - at, units.data(),
                                      c.room);
        at += s.taken;
        if (s.taken == 0) {
          ADD_FAILURE() << "a call took nothing";
          break;
        }
        // No units means no chunk, and so no start to record.
        if (s.written == 0) continue;
        // The start is a byte offset from the input's beginning. For text decoded with room 3: a
        // and € fill 2 units, the pair does not fit in the third, so chunks start at 0 and at 4.
        starts.push_back(s.start);
        // The chunk's characters, back to UTF-8, are the input from its start.
        std::string again;
        // Walk the chunk one character at a time, appending that character's UTF-8 length of input
        // bytes from the chunk's start. A chunk at 4 holding the pair and b takes bytes 4 to 7,
        // then 8.
        for (size_t u = 0; u < s.written;) {
          uint32_t codePoint = 0;
          u = NextUtf16Character(units.data(), s.written, u, &codePoint);
          // A surrogate code point here would mean NextUtf16Character met half a pair.
          EXPECT_FALSE(codePoint >= 0xD800 && codePoint <= 0xDFFF) << "a chunk holds half a pair";
          again += c.bytes.substr(s.start + again.size(), Utf8Length(codePoint));
        }
        // Re-encoding the chunk must give back exactly the input bytes it came from.
        EXPECT_EQ(EncodeInStretches(std::u16string(units.data(), s.written), 0, 4).bytes, again);
      }
    }
    // All inputs are well-formed, so finishing succeeds.
    EXPECT_TRUE(FinishUtf8Decoding(decoder));
    EXPECT_EQ(starts, c.starts);
  }
}

// A decoder that has found a fault takes nothing more.
TEST(DecodeUtf8, StaysStoppedAtAFault) {
  Utf8Decoder decoder;
  char16_t units[8];
  // The "a" decodes; the lone 80 is refused at offset 1.
  DecodeUtf8(decoder, "a\x80", 2, units, 8);
  ASSERT_EQ(decoder.fault, UTF8_LONE_CONTINUATION);
  // Further input is refused whole: nothing taken, nothing written.
  const CodeStep s = DecodeUtf8(decoder, "bc", 2, units, 8);
  EXPECT_EQ(s.taken, 0u);
  EXPECT_EQ(s.written, 0u);
  // Finishing reports failure and keeps the first fault and its offset.
  EXPECT_FALSE(FinishUtf8Decoding(decoder));
  EXPECT_EQ(decoder.fault, UTF8_LONE_CONTINUATION);
  EXPECT_EQ(decoder.faultOffset, 1u);
}

// Unpaired surrogates, wherever they stand, stop the encoding at their unit.
TEST(EncodeUtf8, RefusesUnpairedSurrogates) {
  const struct {
    const char *rule;
    std::u16string units;
    // Unit offset of the refused surrogate. With two highs before a low, it is the first high,
    // since the unit after it is not a low.
    size_t offset;
    std::string before;  // the bytes encoded before the fault
  } cases[] = {
      {"a high surrogate at the end", {u'a', 0xD83D}, 1, "a"},
      {"a high surrogate alone", {0xDBFF}, 0, ""},
      {"a high surrogate before a character", {0xD83D, u'a'}, 0, ""},
      {"two high surrogates, then a low one", {0xD83D, 0xD83D, 0xDE00}, 0, ""},
      {"a low surrogate alone", {0xDC00}, 0, ""},
      {"a low surrogate after a pair", {0xD83D, 0xDE00, 0xDE00}, 2, "\xF0\x9F\x98\x80"},
      {"a pair the wrong way round", {u'x', 0xDE00, 0xD83D}, 1, "x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    // With stretches of 1 or 2, a high surrogate can end a stretch and is held until the next
    // stretch shows what follows it.
    for (size_t stretch : {0u, 1u, 2u}) {
      const Encoded e = EncodeInStretches(c.units, stretch, 4);
      EXPECT_TRUE(e.unpairedSurrogate);
      // Offsets count across stretches, from the first unit given.
      EXPECT_EQ(e.faultOffset, c.offset);
      EXPECT_EQ(e.bytes, c.before);
    }
  }
}

// UTF-16 cut after any unit, a high surrogate at a stretch's end included,
// and written into chunks of the least room and more, encodes as it does whole.
TEST(EncodeUtf8, AnyCutOfTheStretchesGivesTheSameBytes) {
  // Pairs sit at units 2–3 and 5–6, so cuts 3 and 6 split them.
  const std::u16string text = {u'a', 0x00E9, 0xD83D, 0xDE00, 0x3042, 0xDBFF, 0xDFFF, u'z'};
  const std::string want =
      "a\xC3\xA9\xF0\x9F\x98\x80\xE3\x81\x82\xF4\x8F\xBF\xBF" "z";
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Utf8Encoder encoder;
    char bytes[64];
    const CodeStep first = EncodeUtf8(encoder, text.data(), cut, bytes, 64);
    // Even when the cut splits a pair, every unit is taken, because the high surrogate is held
    // inside the encoder.
    EXPECT_EQ(first.taken, cut) << "a high surrogate at the end is held, not left";
    // The second call writes after the first's bytes, in the room that is left.
    const CodeStep second = EncodeUtf8(encoder, text.data() + cut, text.size() - cut,
                                       bytes + first.written, 64 - first.written);
    EXPECT_TRUE(FinishUtf8Encoding(encoder));
    EXPECT_EQ(std::string(bytes, first.written + second.written), want);
    if (cut == 3 || cut == 6) {
      // start counts units from the encoder's first unit, not from this call's data, so a held
      // high surrogate gives cut − 1.
      EXPECT_EQ(second.start, cut - 1u) << "the pair begins at its held high surrogate";
    }
  }
  // Room 4 is the longest form; 5 and 7 leave odd space.
  for (size_t stretch = 1; stretch <= 3; ++stretch) {
    for (size_t room : {4u, 5u, 7u}) {
      SCOPED_TRACE("stretches of " + std::to_string(stretch) + ", room " + std::to_string(room));
      EXPECT_EQ(EncodeInStretches(text, stretch, room).bytes, want);
    }
  }
}

// Well-formed UTF-8 to UTF-16 and back is the input itself, less a leading
// byte-order mark.
TEST(DecodeUtf8, RoundTripsThroughUtf16) {
  std::string all;
  // Every edge form back to back, NUL included.
  for (const auto &c : kEdges) all += c.bytes;
  const std::string inputs[] = {all, "\xEF\xBB\xBF" + all, "plain ASCII\r\n"};
  for (const std::string &input : inputs) {
    // Uneven stretches (3) and room (5) split forms and pairs across calls.
    const Decoded d = DecodeInStretches(input, 3, 5);
    ASSERT_EQ(d.fault, UTF8_WELL_FORMED);
    // Different stretches and room for encoding, so the two directions cut in different places.
    const std::string again = EncodeInStretches(d.units, 2, 6).bytes;
    // A dropped mark is put back, so the input must come back byte for byte.
    EXPECT_EQ(d.droppedByteOrderMark ? "\xEF\xBB\xBF" + again : again, input);
  }
}

// NextUtf8Character returns the offset just past the character at `at`. A malformed stretch ends
// after the longest well-formed prefix, and a byte that starts nothing ends after itself alone.
TEST(NextUtf8Character, StepsOverCharactersAndMalformedStretches) {
  const struct {
    const char *rule;
    std::string bytes;
    size_t at, end;
  } cases[] = {
      {"ASCII", "ab", 0, 1},
      {"two bytes", "a\xC3\xA9", 1, 3},
      {"three bytes", "\xE3\x81\x82z", 0, 3},
      {"four bytes", "\xF0\x9F\x98\x80", 0, 4},
      {"a lone continuation byte", "\x80\x80", 0, 1},
      {"C0, which starts nothing", "\xC0\x80", 0, 1},
      {"FF", "\xFF\x80", 0, 1},
      {"E0 80: the well-formed start is E0", "\xE0\x80\x80", 0, 1},
      {"ED A0: the well-formed start is ED", "\xED\xA0\x80", 0, 1},
      {"F4 90: the well-formed start is F4", "\xF4\x90\x80\x80", 0, 1},
      {"three bytes broken at the third", "\xE3\x81" "A", 0, 2},
      {"four bytes broken at the fourth", "\xF0\x9F\x98" "A", 0, 3},
      {"cut short by the end", "a\xF0\x9F\x98", 1, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    // `end` is an offset in the whole string, not a length.
    EXPECT_EQ(NextUtf8Character(c.bytes.data(), c.bytes.size(), c.at), c.end);
  }
}

// A pair reads as one code point over two units. A lone surrogate, or a high surrogate with no low
// after it, reads as its own value over one unit.
TEST(NextUtf16Character, ReadsPairsAsOneCharacter) {
  const struct {
    const char *rule;
    std::u16string units;
    size_t at, end;
    uint32_t codePoint;
  } cases[] = {
      {"a BMP character", {u'a', 0x3042}, 1, 2, 0x3042},
      {"a pair", {0xD83D, 0xDE00}, 0, 2, 0x1F600},
      {"the last pair", {0xDBFF, 0xDFFF}, 0, 2, 0x10FFFF},
      {"a high surrogate at the end", {u'a', 0xD800}, 1, 2, 0xD800},
      {"a high surrogate before another", {0xD800, 0xD800, 0xDC00}, 0, 1, 0xD800},
      {"a low surrogate alone", {0xDC00, 0xDC00}, 0, 1, 0xDC00},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    uint32_t codePoint = 0;
    EXPECT_EQ(NextUtf16Character(c.units.data(), c.units.size(), c.at, &codePoint), c.end);
    EXPECT_EQ(codePoint, c.codePoint);
  }
  // A pair cut by the end of the units given is no pair.
  const char16_t pair[] = {0xD83D, 0xDE00};
  uint32_t codePoint = 0;
  // A count of 1 hides the low half, so the high surrogate reads alone.
  EXPECT_EQ(NextUtf16Character(pair, 1, 0, &codePoint), 1u);
  EXPECT_EQ(codePoint, 0xD83Du);
}

// Bytes per code point at each form's boundaries, 1 to 4.
TEST(Utf8Length, IsTheLengthOfEachForm) {
  const struct {
    uint32_t codePoint;
    size_t length;
  } cases[] = {{0x0, 1},    {0x7F, 1},   {0x80, 2},    {0x7FF, 2},
               {0x800, 3},  {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}};
  for (const auto &c : cases) EXPECT_EQ(Utf8Length(c.codePoint), c.length) << c.codePoint;
}

// Upper-case hex with at least four digits, and more when needed: 0x1F600 takes five.
TEST(FormatCodePoint, NamesItAsUPlusHex) {
  EXPECT_EQ(FormatCodePoint(0x41), "U+0041");
  EXPECT_EQ(FormatCodePoint(0xE9), "U+00E9");
  EXPECT_EQ(FormatCodePoint(0xAC00), "U+AC00");
  EXPECT_EQ(FormatCodePoint(0x1F600), "U+1F600");
  EXPECT_EQ(FormatCodePoint(0x10FFFF), "U+10FFFF");
}

// Where the ANSI code page is UTF-8, console pieces end between characters.
TEST(Utf8ConsolePieceLength, NeverEndsInsideACharacter) {
  // The piece limit most cases use.
  const size_t K8 = 8192;
  // 8190 and 8191 bytes put a three- or four-byte character across 8192. For example, 8190 + 3 =
  // 8193, so the piece stops at 8190.
  const std::string a8190(8190, 'a'), a8191(8191, 'a');
  const std::string kEuro = "\xE2\x82\xAC", kSmile = "\xF0\x9F\x98\x80";
  const struct {
    const char *rule;
    std::string text;
    size_t at, limit, length;
  } cases[] = {
      {"a three-byte character across the limit waits", a8190 + kEuro, 0, K8, 8190},
      {"a four-byte character across the limit waits", a8191 + kSmile, 0, K8, 8191},
      {"which the next piece takes", a8191 + kSmile, 8191, K8, 4},
      {"a character that ends at the limit fits", std::string(8189, 'a') + kEuro + "b", 0, K8,
       K8},
      {"single bytes fill the limit", std::string(K8 + 5, 'a'), 0, K8, K8},
      {"the last piece is the rest", kEuro + kEuro, 3, K8, 3},
      {"a character beyond a tiny limit still goes whole", kSmile + "a", 0, 2, 4},
      // Malformed bytes go one at a time, or a well-formed start at a time.
      {"lone continuation bytes fill the limit", std::string(K8 + 3, '\x80'), 0, K8, K8},
      {"a broken start before the limit is not held back", a8190 + "\xE3\x81" "A", 0, K8, K8},
      {"a well-formed start across the limit waits", a8191 + "\xE3\x81" "A", 0, K8, 8191},
      {"a start cut short by the end goes whole", "a\xF0\x9F\x98", 1, K8, 3},
      {"FF goes alone", "\xFF\xFF", 0, 1, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    // A piece ends at the last character boundary within the limit. A single character longer than
    // the limit still goes whole: with limit 2, the four-byte smile gives 4.
    EXPECT_EQ(Utf8ConsolePieceLength(c.text.data(), c.text.size(), c.at, c.limit), c.length);
  }
}

// Cut whole texts into pieces: they join to the text, none is longer than
// the limit, none ends inside a well-formed character, and each is as long
// as whole characters allow.
TEST(Utf8ConsolePieceLength, PiecesCoverTheTextAtCharacterEnds) {
  // The first text is well-formed with CRLF; the second mixes every kind of malformed stretch with
  // whole characters.
  const std::string texts[] = {
      "ab\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z\r\n\xE2\x82\xAC\xF4\x8F\xBF\xBF",
      "\x80\xC0\x80\xE3\x81" "A\xF0\x9F\x98\x80\xED\xA0\x80\xFF\xE3\x81\x82\xF0\x9F",
  };
  for (const std::string &text : texts) {
    // Where each character begins, read forwards from the start.
    std::vector<bool> starts(text.size() + 1, false);
    // Boundaries are the offsets NextUtf8Character steps to from 0, so a malformed stretch counts
    // as one unit here too.
    for (size_t at = 0; at < text.size(); at = NextUtf8Character(text.data(), text.size(), at))
      starts[at] = true;
    // The text's end is a boundary, so the last piece can end there.
    starts[text.size()] = true;
    // Each limit is at least 4, the longest character, so every piece must fit within it.
    for (size_t limit : {4u, 5u, 7u}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8ConsolePieceLength(text.data(), text.size(), at, limit);
        // A piece of zero bytes would leave `at` unchanged and loop forever.
        ASSERT_GT(length, 0u);
        ASSERT_LE(length, limit);
        ASSERT_LE(at + length, text.size());
        EXPECT_TRUE(starts[at + length]) << "a piece ends inside a character at " << at + length;
        if (at + length < text.size()) {
          // Find the first boundary after this piece's end. If it still fit within the limit, the
          // piece was cut shorter than whole characters allow.
          size_t next = at + length + 1;
          while (!starts[next]) ++next;
          EXPECT_GT(next - at, limit) << "the piece at " << at << " could be longer";
        }
        // The next piece starts where this one ends, so the pieces together cover the text.
        at += length;
      }
    }
  }
}

}  // namespace
