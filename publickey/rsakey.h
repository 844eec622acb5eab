// The RSA key record: its numbers, block size, identifier and owner name, and
// a state that says how far the key has been verified.
//
// States, as the constructors leave them (nothing changes a state later):
//   0  not verified: the default record, or a key whose self-check failed
//   1  public key only: e and n given, nothing checked, d zero
//   2  key pair (e, n, d) whose self-check with expmodul passed
//   3  key pair whose self-check through its primes with expmodul_crt
//      passed; n is p * q
// A failed check shows no message; it shows only in the state.
//
// Ownership: the record owns its six numbers (each created with initnum, 8
// bytes, before anything else) and its three texts, and releases them in its
// destructor. It is never copied as a whole; copykey copies the values into
// another record's own numbers.
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "longnumber/longnumber.h"

struct rsakey {
    std::int8_t state = 0;
    longnumber e;           // public exponent
    longnumber n;           // modulus
    longnumber d;           // private exponent; zero when absent
    longnumber p;           // first prime factor of n; zero when absent
    longnumber q;           // second prime factor of n; zero when absent
    longnumber reservednum; // created zero, released with the record, otherwise untouched
    std::uint32_t blosiz = 0; // block size in bytes for the block transforms; 0: not set
    wxString id;              // key identifier, also the base of the export file name
    wxString name;            // owner name
    wxString reservedtext;    // created empty, released with the record, otherwise untouched

    // id "default" and name "Jon Doe" (both translated), state 0, blosiz 0,
    // all numbers zero.
    rsakey();

    // A public key: state 1, e and n copied, d zero, blosiz stored as given
    // (0 stays 0). Nothing is checked.
    rsakey(const wxString& id, const wxString& name, std::uint32_t blosiz, const longnumber& e,
           const longnumber& n);

    // A key pair: e, n and d copied; a blosiz of 0 becomes checkblosiz's
    // limit, any other is stored unchecked. State 2 when verifykey passes,
    // else 0.
    rsakey(const wxString& id, const wxString& name, std::uint32_t blosiz, const longnumber& e,
           const longnumber& n, const longnumber& d);

    // A key pair from its primes: n := p * q; e, p, q and d copied; blosiz as
    // for a key pair. State 3 when verifykey_crt passes, else 2 when
    // verifykey passes, else 0.
    rsakey(const wxString& id, const wxString& name, std::uint32_t blosiz, const longnumber& e,
           const longnumber& p, const longnumber& q, const longnumber& d);

    // Releases the texts, then reservednum, q, p, d, n and e, in this order.
    ~rsakey();

    rsakey(const rsakey&) = delete;
    rsakey& operator=(const rsakey&) = delete;
};

// Copies id, name, blosiz, state and the numbers e, n, p, q and d (copynum)
// from src into dst; reservednum and reservedtext stay as they are. The
// result is that of the last number copy.
bool copykey(rsakey& dst, const rsakey& src);

// The largest block size the modulus allows: its used length u minus one
// (n is recounted with force), or 65,535 when u is 0 or above 65,536. A
// stored blosiz above that limit is lowered to it, with the message
// "blosiz was defective \n and had to be resized!". Gives the limit, not the
// stored value.
std::uint32_t checkblosiz(rsakey& key);

// The self-checks: a fixed test number raised to e and then to d gives it
// back, modulo n with expmodul, or modulo p * q with expmodul_crt.
bool verifykey(rsakey& key);
bool verifykey_crt(rsakey& key);

// The test number of both self-checks, a 30-bit value: below every modulus
// of 31 bits or more. Shorter moduli fail the checks.
inline constexpr std::uint32_t keytestnumber = 0x2B7E1516;

// The program's two global key records. createglobalkeys makes both with the
// default constructor (the program calls it during start-up, right after the
// seed number is created); releaseglobalkeys releases them, the second
// first, and does nothing when they are not there. A second create while
// they are held does nothing. globalkey(0) and globalkey(1) give the records
// while they are held, nullptr otherwise.
void createglobalkeys();
void releaseglobalkeys();
rsakey* globalkey(int which);
