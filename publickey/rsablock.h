// The RSA block transforms: a key applied to a longnumber of any length,
// block by block.
//
// With s the modulus length (the used length of the key's n, which both
// operations trim and recount), a plain block is L = s - 1 bytes (so below
// n), a transformed block s bytes, and the padding 2 bytes per block. A
// transformed number is its transformed blocks in digit order: block i at
// bytes i * s .. i * s + s - 1, the power of plain block i (bytes i * L ..
// i * L + L - 1 of the padded number).
//
// Messages go through tr and shownews (caption "News:").
#pragma once

#include "longnumber/longnumber.h"
#include "publickey/rsakey.h"

// The signing direction: pads x (pad_rsa with L = s - 1, P = 2) and raises
// every block to d, through the primes for a key of state 3, modulo n for
// state 2. False, with the messages below, and x as stated:
//   a modulus of fewer than 8 bytes: the padding's refusal; x unchanged
//   "inconsistent length in enciph\n out of prep_rsa!": x padded
//   "signature needs private key!!?!" (state not 2 or 3): x padded
bool prep_rsa(longnumber& x, rsakey& key);

// The recovering direction: raises every block of s bytes to e (through the
// primes for state 3, modulo n for every other state), keeps the low s - 1
// bytes of each and removes the padding. One byte beyond the last whole
// block is ignored. False, with x unchanged, on:
//   "inconsistent length in deciph\n out Blockmodulus!": two or more bytes
//       beyond the last whole block, no whole block at all, or a zero modulus
//   "error in deciph_e_rsa \n hibyte not zero": a block's power needs s bytes
//       (a wrong key, or data not made by prep_rsa with this key)
//   "Inconsisten Blocklength \n -> aborting clean_rsa()": the blocks do not
//       hold a padded form (a header claiming more than they carry, or a
//       modulus too short for any)
bool deciph_e_rsa(longnumber& x, rsakey& key);
