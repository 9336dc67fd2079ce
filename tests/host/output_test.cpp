// How nvfetch cuts its text into writes to standard output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp932_model.h"
#include "output.h"

namespace {

// A console of Windows 7 and earlier refuses a single write much beyond 64 KiB
// (the heap it takes writes through is that large, and partly in use);
// 16 KiB is what every console takes. Pipes and files take megabytes.
TEST(OutputPieceSize, SmallForConsolesLargeForPipesAndFiles) {
  EXPECT_GT(OutputPieceSize(true), 0u);
  EXPECT_LE(OutputPieceSize(true), 16u << 10);
  EXPECT_GE(OutputPieceSize(false), 1u << 20);
}

TEST(ConsolePieceLength, NeverEndsBetweenLeadAndTrailByte) {
  const size_t K8 = 8192;
  const std::string a8190(8190, 'a'), a8191(8191, 'a');
  const struct {
    const char *rule;
    std::string text;
    size_t at, limit, length;
  } cases[] = {
      {"a pair across the limit waits for the next piece", a8191 + CP932_AIU, 0, K8, 8191},
      {"which takes the rest", a8191 + CP932_AIU, 8191, K8, 6},
      {"a pair that ends at the limit fits", a8190 + CP932_HYO + "b", 0, K8, K8},
      {"single bytes fill the limit", std::string(K8 + 5, 'a'), 0, K8, K8},
      {"the last piece is the rest", std::string(100, 'a'), 40, K8, 60},
      // Every byte of the run looks like a lead byte; the pairs are known only
      // from the piece's start. Odd: the run's last pair straddles the limit.
      {"a run of 0x81 pairs fills the limit", std::string(K8 + 2, '\x81'), 0, K8, K8},
      {"after one byte, the run's pair at the limit waits", "a" + std::string(K8 + 2, '\x81'), 0,
       K8, K8 - 1},
      {"a lone lead byte at the end stands alone", a8191 + "\x82", 0, K8, K8},
      {"a lone lead byte as the whole rest", a8191 + "\x82", 8191, K8, 1},
      {"a pair beyond a tiny limit still goes whole", CP932_AIU, 0, 1, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(ConsolePieceLength(c.text.data(), c.text.size(), c.at, c.limit, IsCp932LeadByte),
              c.length);
  }
}

// Cut whole texts of mixed characters into pieces, as the console writes do:
// the pieces join to the text, none is longer than the limit, none ends
// inside a pair, and each is as long as it can be.
TEST(ConsolePieceLength, PiecesCoverTheTextAtCharacterEnds) {
  const std::string texts[] = {
      "ab" CP932_AIU "c" CP932_HYO CP932_HYO "\x81\x81\x81" "d\r\n" CP932_AIU "\x95",
      std::string(9, '\x81') + "x" + std::string(9, '\xE0') + CP932_HYO,
  };
  for (const std::string &text : texts) {
    // Where each character begins, read forwards from the start.
    std::vector<bool> starts(text.size() + 1, false);
    for (size_t at = 0; at < text.size();) {
      starts[at] = true;
      const bool pair = IsCp932LeadByte(static_cast<unsigned char>(text[at])) &&
                        at + 1 < text.size();
      at += pair ? 2 : 1;
    }
    starts[text.size()] = true;
    for (size_t limit : {2u, 3u, 4u, 7u}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      size_t at = 0;
      while (at < text.size()) {
        const size_t length =
            ConsolePieceLength(text.data(), text.size(), at, limit, IsCp932LeadByte);
        ASSERT_GT(length, 0u);
        ASSERT_LE(length, limit);
        ASSERT_LE(at + length, text.size());
        EXPECT_TRUE(starts[at + length]) << "a piece ends inside a pair at " << at + length;
        if (at + length < text.size()) {
          // The next character would not have fitted.
          const size_t next = at + length + (starts[at + length + 1] ? 1 : 2);
          EXPECT_GT(next - at, limit) << "the piece at " << at << " could be longer";
        }
        at += length;
      }
    }
  }
}

}  // namespace
