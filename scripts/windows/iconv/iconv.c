/*
 * Converts text between UTF-8 and little-endian UTF-16 behind the usual iconv calls, and knows no
 * other encoding. iconv_open turns a pair of names into a direction, which the caller hands back
 * to iconv as the descriptor. The loop there decodes one code point, encodes it into a small
 * buffer and copies it out only when it fits whole. Progress lives in the caller's pointers and
 * counts alone, which therefore stay on character boundaries even when a call fails.
 */
#include "iconv.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

/* The descriptor is the direction itself; nothing is allocated. */
enum { UTF8_TO_UTF16LE = 1, UTF16LE_TO_UTF8 = 2 };

/* Matches just the two spellings given, so "Utf-8" is not accepted; a null name matches nothing. */
static int is_name(const char *name, const char *a, const char *b) {
  return name && (strcmp(name, a) == 0 || strcmp(name, b) == 0);
}

iconv_t iconv_open(const char *to_code, const char *from_code) {
  if (is_name(to_code, "UTF-16LE", "utf-16le") && is_name(from_code, "UTF-8", "utf-8"))
    return (iconv_t)(uintptr_t)UTF8_TO_UTF16LE;
  if (is_name(to_code, "UTF-8", "utf-8") && is_name(from_code, "UTF-16LE", "utf-16le"))
    return (iconv_t)(uintptr_t)UTF16LE_TO_UTF8;
  /* Other pairs end here, also "UTF-16" without a byte order. Failure is -1, not null. */
  errno = EINVAL;
  return (iconv_t)-1;
}

int iconv_close(iconv_t cd) {
  (void)cd;
  return 0;
}

/* Decodes one code point from UTF-8; returns its length, 0 when the input
 * ends inside the sequence, -1 when the sequence is invalid. */
static int decode_utf8(const unsigned char *s, size_t n, uint32_t *cp) {
  unsigned char c = s[0];
  int length;
  uint32_t value, minimum;
  if (c < 0x80) { *cp = c; return 1; }
  /* Lead bytes 0x80 to 0xC1 and those above 0xF4 match no branch. `minimum` is the smallest value
     that needs this length. */
  if (c >= 0xC2 && c <= 0xDF) { length = 2; value = c & 0x1F; minimum = 0x80; }
  else if (c >= 0xE0 && c <= 0xEF) { length = 3; value = c & 0x0F; minimum = 0x800; }
  else if (c >= 0xF0 && c <= 0xF4) { length = 4; value = c & 0x07; minimum = 0x10000; }
  else return -1;
  for (int i = 1; i < length; ++i) {
    /* Bytes are checked in order, so E4 B8 alone is incomplete but E4 41 is invalid. */
    if ((size_t)i >= n) return 0;
    if ((s[i] & 0xC0) != 0x80) return -1;
    value = (value << 6) | (s[i] & 0x3F);
  }
  /* Refuses overlong forms, values past Unicode's end and surrogates: E0 80 80 yields 0, below
     0x800. */
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
  *cp = value;
  return length;
}

/* Decodes one code point from UTF-16LE; returns the bytes taken, 0 when the
 * input ends inside it, -1 for a lone surrogate. */
static int decode_utf16le(const unsigned char *s, size_t n, uint32_t *cp) {
  if (n < 2) return 0;
  uint32_t unit = (uint32_t)s[0] | ((uint32_t)s[1] << 8);
  if (unit < 0xD800 || unit > 0xDFFF) { *cp = unit; return 2; }
  if (unit > 0xDBFF) return -1;
  if (n < 4) return 0;
  /* D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. */
  uint32_t low = (uint32_t)s[2] | ((uint32_t)s[3] << 8);
  if (low < 0xDC00 || low > 0xDFFF) return -1;
  *cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  return 4;
}

/* `out` needs room for four bytes. 0x4E2D becomes E4 B8 AD. */
static size_t encode_utf8(uint32_t cp, unsigned char *out) {
  if (cp < 0x80) { out[0] = (unsigned char)cp; return 1; }
  if (cp < 0x800) {
    out[0] = (unsigned char)(0xC0 | (cp >> 6));
    out[1] = (unsigned char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (unsigned char)(0xE0 | (cp >> 12));
    out[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (unsigned char)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (unsigned char)(0xF0 | (cp >> 18));
  out[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (unsigned char)(0x80 | (cp & 0x3F));
  return 4;
}

static size_t encode_utf16le(uint32_t cp, unsigned char *out) {
  if (cp < 0x10000) {
    out[0] = (unsigned char)(cp & 0xFF);
    out[1] = (unsigned char)(cp >> 8);
    return 2;
  }
  uint32_t high = 0xD800 + ((cp - 0x10000) >> 10), low = 0xDC00 + ((cp - 0x10000) & 0x3FF);
  out[0] = (unsigned char)(high & 0xFF);
  out[1] = (unsigned char)(high >> 8);
  out[2] = (unsigned char)(low & 0xFF);
  out[3] = (unsigned char)(low >> 8);
  return 4;
}

size_t iconv(iconv_t cd, char **in, size_t *in_left, char **out, size_t *out_left) {
  const uintptr_t direction = (uintptr_t)cd;
  if (direction != UTF8_TO_UTF16LE && direction != UTF16LE_TO_UTF8) {
    errno = EBADF;
    return (size_t)-1;
  }
  /* No shift state: a reset (null input) converts nothing. */
  if (in == NULL || *in == NULL) return 0;
  while (*in_left > 0) {
    uint32_t cp;
    const unsigned char *source = (const unsigned char *)*in;
    const int taken = direction == UTF8_TO_UTF16LE ? decode_utf8(source, *in_left, &cp)
                                                   : decode_utf16le(source, *in_left, &cp);
    if (taken < 0) { errno = EILSEQ; return (size_t)-1; }
    if (taken == 0) { errno = EINVAL; return (size_t)-1; }
    unsigned char encoded[4];
    const size_t length = direction == UTF8_TO_UTF16LE ? encode_utf16le(cp, encoded) : encode_utf8(cp, encoded);
    /* Nothing of this character has been consumed yet, so the caller can provide more room and go
       on from the same pointers. */
    if (length > *out_left) { errno = E2BIG; return (size_t)-1; }
    memcpy(*out, encoded, length);
    *out += length;
    *out_left -= length;
    *in += taken;
    *in_left -= (size_t)taken;
  }
  /* The result counts inexact conversions; there are none, as every decoded code point has an
     exact form in both encodings. */
  return 0;
}
