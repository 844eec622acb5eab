#include "publickey/keygen.h"

#include <string.h>
#include <sys/random.h>
#include <vector>

#include "longnumber/bytearith.h"
#include "longnumber/estimate.h"
#include "numtheory/bezout.h"
#include "numtheory/modular.h"
#include "numtheory/prime.h"
#include "report/messages.h"

namespace {

// Miller-Rabin rounds after the trial division: for random candidates of
// these sizes the chance that a composite passes them all is far below
// 2^-100, and they cost nothing next to the search (a composite fails the
// first round almost always).
int roundsfor(std::uint32_t bits)
{
    return bits < 1024 ? 7 : bits < 1536 ? 5 : 4;
}

bool randombytes(std::uint8_t* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Overwrites a working number's digits (the value becomes zero).
void wipe(longnumber& n)
{
    zeronum(n);
}

bool isone(longnumber& n)
{
    recount(n, true);
    return n.used == 1 && n.digits[0] == 1;
}

// gcd(e, x - 1) = 1.
bool coprimetoless(longnumber& e, longnumber& x)
{
    LocalNum less(8), g(8), s(8), t(8);
    copynum(less, x);
    decrement(less);
    Bezout(e, less, g, s, t);
    const bool one = isone(g);
    for (longnumber* n : {&less.get(), &g.get(), &s.get(), &t.get()})
        wipe(*n);
    return one;
}

// A prime of exactly `bits` bits (top two bits set) into `prime`.
KeygenResult searchprime(longnumber& prime, std::uint32_t bits, longnumber& e, int which,
                         const KeygenProgress& progress)
{
    const std::size_t size = (bits + 7) / 8;
    std::vector<std::uint8_t> bytes(size);
    const int rounds = roundsfor(bits);
    KeygenResult result = KeygenResult::stopped;
    for (std::uint64_t tried = 0;; ++tried) {
        if (progress && !progress(which, tried))
            break;
        if (!randombytes(bytes.data(), size)) {
            result = KeygenResult::norandom;
            break;
        }
        // Bits above the size cleared, the top two and the lowest set.
        const unsigned topbit = (bits - 1) % 8;
        bytes[size - 1] &= static_cast<std::uint8_t>((2u << topbit) - 1);
        if (topbit >= 1) {
            bytes[size - 1] |= static_cast<std::uint8_t>(3u << (topbit - 1));
        } else {
            bytes[size - 1] |= 1;
            bytes[size - 2] |= 0x80;
        }
        bytes[0] |= 1;
        frombytes(prime, bytes.data(), static_cast<std::uint32_t>(size));
        if (isprime(prime, rounds) && coprimetoless(e, prime)) {
            result = KeygenResult::done;
            break;
        }
    }
    explicit_bzero(bytes.data(), bytes.size());
    return result;
}

} // namespace

std::unique_ptr<rsakey> generatekey(const wxString& id, const wxString& name, std::uint32_t bits,
                                    const KeygenProgress& progress, KeygenResult* result)
{
    KeygenResult local;
    KeygenResult& why = result ? *result : local;
    if (bits < keygenminbits || bits > keygenmaxbits) {
        why = KeygenResult::badbits;
        return nullptr;
    }
    // isprime draws its Miller-Rabin bases from the library's rand() and
    // says once that those numbers are weak. The key's own bits come from
    // getrandom, and the bases need neither secrecy nor quality (a prime
    // passes every base), so here that warning would only mislead; every
    // other message goes on as it is.
    const MessageSink outer = currentmessagesink();
    const wxString weak = tr(wxS("Warning, using weak random numbers"));
    const ScopedMessageSink quiet([&outer, &weak](const wxString& caption, const wxString& text) {
        if (text == weak)
            return;
        if (outer)
            outer(caption, text);
        else
            stderrsink(caption, text);
    });
    LocalNum e(8), p(8), q(8), phi(8), lessq(8), d(8);
    setint(e, keygenexponent);
    std::unique_ptr<rsakey> key;
    why = searchprime(p, bits - bits / 2, e, 1, progress);
    while (why == KeygenResult::done) {
        why = searchprime(q, bits / 2, e, 2, progress);
        if (why != KeygenResult::done || comparenum(p, q) != 0)
            break;
    }
    if (why == KeygenResult::done) {
        copynum(phi, p);
        decrement(phi);
        copynum(lessq, q);
        decrement(lessq);
        mulnum(phi, lessq);
        recount(phi, true);
        invmodul(e, d, phi);
        key = std::make_unique<rsakey>(id, name, 0, e, p, q, d);
        if (key->state != 3) {
            key.reset();
            why = KeygenResult::failed;
        }
    }
    for (longnumber* n : {&p.get(), &q.get(), &phi.get(), &lessq.get(), &d.get()})
        wipe(*n);
    return key;
}
