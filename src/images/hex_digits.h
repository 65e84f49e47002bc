// Hexadecimal digits of the text image formats (Intel HEX, S-records): a byte from two digits
// and two digits from a byte, sixteen at a time where the processor allows. Internal to
// src/images.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace torvu::detail {

// True when `text` ends with `suffix` (lower case), whatever the case of its letters: the
// file name extensions that choose a format.
inline bool EndsWithNoCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char c = text[text.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

// Digit values for the reader; -1 for a character that is no hexadecimal digit.
inline constexpr std::array<int8_t, 256> MakeDigitTable() {
  std::array<int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = -1;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int8_t>(c - 'a' + 10);
  return table;
}
inline constexpr std::array<int8_t, 256> kDigitValue = MakeDigitTable();

// Two upper-case digits for every byte value, for the writer.
inline constexpr std::array<char, 512> MakeByteText() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> table{};
  for (int b = 0; b < 256; ++b) {
    table[2 * b] = kDigits[b >> 4];
    table[2 * b + 1] = kDigits[b & 15];
  }
  return table;
}
inline constexpr std::array<char, 512> kByteText = MakeByteText();

// The value of every pair of characters read as two hexadecimal digits (first character in
// the low byte of the index); -1 when either is no digit. One look-up per byte of a record.
struct PairTable {
  std::array<int16_t, 65536> value;
  PairTable() {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const int hi = kDigitValue[first];
        const int lo = kDigitValue[second];
        value[first | second << 8] = static_cast<int16_t>((hi | lo) < 0 ? -1 : (hi << 4) | lo);
      }
    }
  }
};
inline const PairTable& Pairs() {
  static const PairTable table;
  return table;
}

// The byte written as two digits at `p`; -1 when either is no hexadecimal digit.
inline int ByteAt(const int16_t* pairs, const char* p) {
  return pairs[static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8];
}

#if defined(__SSE2__)
// 16 digit characters to 8 bytes, each in the low byte of a 16-bit lane: a digit's value is its
// low four bits, plus 9 for the letters a-f and A-F. Clears the bits of `valid` whose character
// is no hexadecimal digit.
inline __m128i DecodeEight(const char* digits, int& valid) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  valid &= _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
  const __m128i nibbles = _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)),
                                       _mm_and_si128(isLetter, _mm_set1_epi8(9)));
  // Each 16-bit lane holds the high digit in its low byte and the low digit above it.
  const __m128i high = _mm_and_si128(nibbles, _mm_set1_epi16(0x00FF));
  const __m128i low = _mm_srli_epi16(nibbles, 8);
  return _mm_or_si128(_mm_slli_epi16(high, 4), low);
}

// 32 digit characters to 16 bytes, in two halves that stay in registers. Adds the bytes to
// `sum`; false when any character is no hexadecimal digit.
inline bool DecodeSixteen(const char* digits, uint8_t* out, unsigned& sum) {
  int valid = 0xFFFF;
  const __m128i first = DecodeEight(digits, valid);
  const __m128i second = DecodeEight(digits + 16, valid);
  const __m128i bytes = _mm_packus_epi16(first, second);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  const __m128i sums = _mm_sad_epu8(bytes, _mm_setzero_si128());
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  return valid == 0xFFFF;
}
#endif

// The `count` bytes written as digit pairs at `digits` into `out`, each added to `sum`; where the
// digits after them begin. `valid` turns false when any pair is no hexadecimal number.
inline const char* DecodeBytes(const int16_t* pairs, const char* digits, uint8_t* out, int count, unsigned& sum,
                               bool& valid) {
  int invalid = 0;  // negative once any pair was no hexadecimal number
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16, digits += 32) {
    if (!DecodeSixteen(digits, out + i, sum)) invalid = -1;
  }
#endif
  for (; i < count; ++i, digits += 2) {
    const int value = ByteAt(pairs, digits);
    invalid |= value;
    out[i] = static_cast<uint8_t>(value);
    sum += static_cast<unsigned>(value);
  }
  if (invalid < 0) valid = false;
  return digits;
}

inline char* PutByte(char* out, unsigned value) {
  std::memcpy(out, &kByteText[2 * (value & 0xFF)], 2);
  return out + 2;
}

#if defined(__SSE2__)
// 16 bytes to 32 upper-case digits, high digit first. Returns the sum of the bytes.
inline unsigned EncodeSixteen(const uint8_t* bytes, char* out) {
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i lowMask = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), lowMask);
  const __m128i low = _mm_and_si128(b, lowMask);
  __m128i nibbles[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
  for (int half = 0; half < 2; ++half) {
    // '0' + n, and 7 more for A-F.
    const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles[half], _mm_set1_epi8(9)), _mm_set1_epi8(7));
    const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles[half], _mm_set1_epi8('0')), letters);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * half), digits);
  }
  const __m128i sums = _mm_sad_epu8(b, _mm_setzero_si128());
  return static_cast<unsigned>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

}  // namespace torvu::detail
