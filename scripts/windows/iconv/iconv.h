/* The part of iconv that poppler-cpp uses on Windows: conversions between
 * UTF-8 and UTF-16LE, nothing else. iconv_open fails with EINVAL for any
 * other pair. Conversion follows POSIX: E2BIG when the output is full (input
 * and output advanced past what was converted), EILSEQ at an invalid
 * sequence, EINVAL at an incomplete one at the end of the input. */
#ifndef VARNEL_ICONV_H
#define VARNEL_ICONV_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef void *iconv_t;
iconv_t iconv_open(const char *to_code, const char *from_code);
size_t iconv(iconv_t cd, char **in, size_t *in_left, char **out, size_t *out_left);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
