// Block padding for the RSA transforms, on a longnumber, for a block length L
// and a padding length P in bytes (the transforms use L = modulus length - 1
// and P = 2); D = L - P.
//
// The padded form, byte k being digit k (least significant first):
//   bytes 0..3 of the first block   u, the used length of the padded number,
//                                   as a little-endian 32-bit value
//   positions 0..D-1 of each block  the digits of the number, in order,
//                                   continuing from block to block (after
//                                   the header in the first block)
//   positions D..L-1 of each block  P random bytes, in every block the
//   the digits reach                digits reach
//   after the last digit            random bytes to the end of that block
// It has exactly B * L bytes of storage, B = ceil((u + 4) / D), so every
// block read as a number is below 256^L. Random bytes are the low bytes of
// successive rand() values; rand() is not seeded here.
//
// Messages go through tr and shownews (caption "News:").
#pragma once

#include <cstdint>

#include "longnumber/longnumber.h"

// x := its padded form. Gives the number of random areas written (one per
// block whose random area lies within the digits, one more for a random
// tail), or -1 when refused: "too much padding error! \n nothing left for
// codin!" when P + 5 > L (no payload byte would fit beside the header and the
// padding). x is unchanged when refused.
int pad_rsa(longnumber& x, std::uint32_t L, std::uint32_t P);

// x := the number inside its padded form. Gives u, the payload length from
// the header, or 0 when refused with "Inconsisten Blocklength \n -> aborting
// clean_rsa()" (x unchanged): when the storage is not a whole number of
// blocks of L bytes, when L and P leave no payload byte (P + 5 > L), or when
// the header claims more digits than the blocks carry (B * D - 4 bytes for B
// blocks). A padded zero gives 0 after resize's length-0 warning, and x zero.
std::uint32_t clean_rsa(longnumber& x, std::uint32_t L, std::uint32_t P);

// True when clean_rsa(x, L, P) would take x apart rather than refuse it.
bool paddedform(const longnumber& x, std::uint32_t L, std::uint32_t P);
