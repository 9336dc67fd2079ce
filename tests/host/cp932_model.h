// A model of code page 932's lead bytes, for the rules that read double-byte
// characters: 0x81-0x9F and 0xE0-0xFC begin a character of two bytes, whose
// trail byte may be anything from 0x40 on, a backslash (0x5C) included.
#pragma once

inline bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Characters whose bytes show what the rules must get right.
#define CP932_HYO "\x95\x5C"                  // 表: its trail byte is a backslash
#define CP932_AIU "\x82\xA0\x82\xA2\x82\xA4"  // あいう
