// The word-at-a-time scans of the JSON quoting and the UTF-8 check answer exactly what a plain
// byte-by-byte reading does, wherever in a text the byte that matters stands.
#include <gtest/gtest.h>

#include <string>

#include "bridge/json_text.hpp"
#include "db/utf8.hpp"

namespace torvane {
namespace {

std::string quoted_bytewise(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out + "\"";
}

TEST(TextScan, QuotingEveryByteAtEveryPositionOfAWord) {
  for (int b = 0; b < 256; ++b) {
    // These lengths fall on both sides of the 8- and 16-byte marks, so the chosen byte is tried in
    // a short text, in a full word, one past a word, and in the tail after whole words.
    for (std::size_t len : {1u, 7u, 8u, 9u, 16u, 23u}) {
      for (std::size_t pos = 0; pos < len; ++pos) {
        std::string text(len, 'a');
        text[pos] = static_cast<char>(b);
        // The second byte comes from b: for b = 1 it is (37 + 11) & 0xFF = 48. For pos 0 of 8 it
        // lands at index 3. With length 1 it lands on pos itself and replaces the first byte.
        text[(pos * 5 + 3) % len] = static_cast<char>((b * 37 + 11) & 0xFF);  // a second byte elsewhere
        std::string out;
        json::append_quoted(out, text);
        ASSERT_EQ(out, quoted_bytewise(text)) << "byte " << b << " at " << pos << " of " << len;
      }
    }
  }
  // The quoted text is appended after what out already holds, so the "x" stays and an empty text
  // adds only the two quotes.
  std::string out = "x";
  json::append_quoted(out, "");
  EXPECT_EQ(out, "x\"\"");
}

TEST(TextScan, Utf8FaultIsFoundWhereverItStands) {
  const std::string plain = "abcdefghijklmnopqrstuvwxyz012345";
  EXPECT_EQ(db::utf8_fault(plain), std::nullopt);
  for (std::size_t pos = 0; pos < plain.size(); ++pos) {
    std::string bad = plain;
    // 0xFF can never start a UTF-8 sequence, so the fault must name exactly this index with a
    // length of 1.
    bad[pos] = '\xFF';
    EXPECT_EQ(db::utf8_fault(bad), "invalid utf-8 sequence of 1 bytes from index " + std::to_string(pos));
    // A valid two-byte sequence put at any position, so that it sometimes straddles an 8-byte
    // boundary, must still pass.
    std::string good = plain.substr(0, pos) + "\xC3\xA9" + plain.substr(pos);
    EXPECT_EQ(db::utf8_fault(good), std::nullopt) << pos;
    // Only the first two of the three bytes that a leading 0xE2 needs, placed at the very end, so
    // the sequence is cut short at index pos.
    std::string cut = plain.substr(0, pos) + "\xE2\x82";
    EXPECT_EQ(db::utf8_fault(cut), "incomplete utf-8 byte sequence from index " + std::to_string(pos));
  }
}

}  // namespace
}  // namespace torvane
