// Random-looking longnumbers and keyed encipherment of a longnumber's bytes.
//
// makerand draws digit bytes from the C library's rand(); the stirring passes
// (chainmix, permix, mulmix) and their compositions stirnum, stirxor and
// stirexpand turn a seed number into a pseudo-random one deterministically;
// feistelnum enciphers or deciphers the bytes of a number with a Feistel
// network keyed by another number, built on the cipher's round function.
//
// In the stirring passes d denotes the digit bytes, size the storage size and
// m = size - 1: permix and mulmix never touch the top storage byte. The
// passes read `used` as stored, without a recount, so that a chain of passes
// keeps working on the length found before the first of them.
//
// All messages go through tr and shownews (caption "News:").
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// n := k bytes from rand() with one zero byte above them (storage k + 1),
// never zero: an all-zero draw becomes 1, and k = 0 gives 1. The first byte
// drawn in a run shows "Warning, using weak random numbers" once; rand() is
// not seeded here. Not fit for key material: the bases of the primality test
// are its use. On a storage failure shows "err in makerand" and stops.
void makerand(longnumber& n, std::uint32_t k);

// One chained-addition pass with the addends a and b: d[0] += a, forward
// d[i] += b + d[i-1] up to d[size-2]; with mode 2 also d[used-1] += a and
// backward d[i-1] += b + d[i] from i = size-2 down to 1. False when size or
// used (as stored) is 0. Leaves counted false.
bool chainmix(longnumber& n, std::uint8_t a, std::uint8_t b, int mode);

// bytmixb (permix) or bytmixa (mulmix), general form, `count` rounds in place
// on d[0 .. m-1]. False when used (as stored) is below 2, or when a pass
// could not get its working memory. Leaves counted false.
bool permix(longnumber& n, std::int32_t count);
bool mulmix(longnumber& n, std::int32_t count);

// `count` times chainmix 127/1, mulmix, permix, then the length repair: the
// result has exactly the used length L it had before (a zero top byte is
// replaced by (L x new used) mod 256, or by 42). Bytes of slack storage above
// L are mixed along and cleared afterwards. With warn 1 and L <= 24 shows
// "Warning!!!\n Random Longnumber too short\n WEAK random numbers!".
// 1; 0 when L is below 2 (n unchanged) or a pass could not get its memory.
int stirnum(longnumber& n, std::int32_t count, int warn);

// As stirnum on n, while a copy is stirred `count` times with chainmix 63/7,
// permix, mulmix; n := n XOR copy, then the length repair. False when the
// used length is 1 or less (n unchanged) or memory runs out.
bool stirxor(longnumber& n, std::int32_t count, int warn);

// n := `len` pseudo-random bytes derived from n and, when given, `second`:
// the working number P is n with second's storage appended, brought to
// w = max(len, minlen, size(n) + used(second)) bytes by repeating n's (and
// XORing second's) used bytes cyclically, stirred with stirxor, and the len
// bytes from (w - len) / 2 are the result (counted left false). The warning of
// stirnum is shown for a working length of at most 24 with warn 1. Gives the
// result of the stirxor; false with n unchanged when w is below 2, n is zero
// or the storage fails.
bool stirexpand(longnumber& n, std::int32_t count, longnumber* second, std::uint32_t len,
                std::uint32_t minlen, int warn);

// n := n + other x 256^size(n): other's storage bytes are placed above n's
// whole storage. 1, or 0 (n unchanged) when the storage cannot grow.
int appendnum(longnumber& n, const longnumber& other);

// The Feistel transform of n's bytes under `key` (its used bytes), `passes`
// mixing rounds in the round function; rounds > 0 enciphers, rounds < 0
// deciphers, 0 leaves the bytes. The block length L is `used`, made even by
// trimming and adding a zero byte. Afterwards `used` stays L even when the
// top byte is zero, so a recount without force keeps the block length and
// deciphering restores the number; `top` is the exact top bit of the bytes.
// "longnumber too small" and false when n has fewer than 2 used bytes; false
// with n unchanged for a zero key ("error in bytmixmalloc").
bool feistelnum(longnumber& n, const longnumber& key, std::int32_t passes, std::int32_t rounds);
