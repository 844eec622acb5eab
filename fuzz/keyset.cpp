// The key-set reader. The first byte chooses what the rest is:
//   0  the clear text of a key set, for parsekeyset;
//   1  the clear text, enciphered here as a key set is stored and written as
//      "fuzz.r_key_c3", for loadkeyset;
//   2  the "fuzz.r_key_c3" file itself, for loadkeyset.
// Oracle: a text parsekeyset accepts is byte for byte what keysettext
// writes for the fields read, and that reads back to the same fields; a
// refused text leaves the fields as they were; the reader shows nothing.
// loadkeyset gives a key exactly when the text reads and its numbers make a
// key through its primes (GMP judges the numbers where they are plainly a
// key or plainly none; primes that are not coprime make none), that key
// being the fields read; otherwise its one message for the problem it
// names. The file is never changed and nothing is left beside it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "files/keyset.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/textreader.h"

namespace {

// The key-set files' cipher settings.
constexpr std::int32_t chaining = 1;

struct Fields {
    wxString id = wxS("id before"), name = wxS("name before");
    LocalNum e{8}, n{8}, d{8}, p{8}, q{8};
    Fields()
    {
        for (longnumber* x : {&e.get(), &n.get(), &d.get(), &p.get(), &q.get()})
            setint(*x, 77);
    }
    bool untouched()
    {
        for (longnumber* x : {&e.get(), &n.get(), &d.get(), &p.get(), &q.get()})
            if (fuzz::valueof(*x) != 77)
                return false;
        return id == wxS("id before") && name == wxS("name before");
    }
    bool parse(const std::uint8_t* text, std::size_t size) { return parsekeyset(text, size, id, name, e, n, d, p, q); }
};

bool same(Fields& a, rsakey& k)
{
    return a.id == k.id && a.name == k.name && fuzz::valueof(a.e) == fuzz::valueof(k.e) &&
           fuzz::valueof(a.n) == fuzz::valueof(k.n) && fuzz::valueof(a.d) == fuzz::valueof(k.d) &&
           fuzz::valueof(a.p) == fuzz::valueof(k.p) && fuzz::valueof(a.q) == fuzz::valueof(k.q);
}

// keysettext's text for the fields.
std::vector<std::uint8_t> written(Fields& f)
{
    rsakey k;
    k.id = f.id;
    k.name = f.name;
    fuzz::check(copynum(k.e, f.e) && copynum(k.n, f.n) && copynum(k.d, f.d) && copynum(k.p, f.p) && copynum(k.q, f.q),
                "copynum failed");
    SecretBytes text;
    fuzz::check(keysettext(k, text), "keysettext failed for fields that were read");
    return std::vector<std::uint8_t>(text.data(), text.data() + text.size());
}

// What GMP says of the numbers: 1 a key (n = p q with p, q distinct primes,
// e d = 1 modulo both p - 1 and q - 1, the self-check's number below n),
// 0 no key (n is not p q), -1 not plainly either.
int keyverdict(Fields& f)
{
    const mpz_class e = fuzz::valueof(f.e), n = fuzz::valueof(f.n), d = fuzz::valueof(f.d),
                    p = fuzz::valueof(f.p), q = fuzz::valueof(f.q);
    if (n != p * q)
        return 0;
    if (p == q || p < 3 || q < 3 || n <= keytestnumber || mpz_sizeinbase(n.get_mpz_t(), 2) > 1024)
        return -1;
    if (!mpz_probab_prime_p(p.get_mpz_t(), 20) || !mpz_probab_prime_p(q.get_mpz_t(), 20))
        return -1;
    const mpz_class ed = e * d;
    const mpz_class pm1 = p - 1, qm1 = q - 1;
    return mpz_divisible_p(mpz_class(ed - 1).get_mpz_t(), pm1.get_mpz_t()) &&
                   mpz_divisible_p(mpz_class(ed - 1).get_mpz_t(), qm1.get_mpz_t()) && ed > 0
               ? 1
               : -1;
}

void parsemode(const std::uint8_t* text, std::size_t size)
{
    fuzz::Messages messages;
    Fields f;
    const bool ok = f.parse(text, size);
    fuzz::check(messages.texts.empty(), "the reader showed a message");
    if (!ok) {
        fuzz::check(f.untouched(), "a refusal changed the fields");
        return;
    }
    const std::vector<std::uint8_t> again = written(f);
    fuzz::check(again == std::vector<std::uint8_t>(text, text + size),
                "the text accepted is not what keysettext writes for its fields");
    Fields g;
    fuzz::check(g.parse(again.data(), again.size()), "keysettext's text is refused");
    rsakey k;
    k.id = f.id;
    k.name = f.name;
    fuzz::check(copynum(k.e, f.e) && copynum(k.n, f.n) && copynum(k.d, f.d) && copynum(k.p, f.p) && copynum(k.q, f.q),
                "copynum failed");
    fuzz::check(same(g, k), "keysettext's text reads back to other fields");
    fuzz::check(messages.texts.empty(), "messages in the round trip");
}

void loadmode(const std::uint8_t* data, std::size_t size, bool encipher)
{
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    std::vector<std::uint8_t> file(data, data + size);
    if (encipher)
        fuzz::check(ciphbytes(data, size, fuzz::key(), fuzz::keylen, fuzz::rounds, fuzz::mixpasses, fuzz::halfblock,
                              chaining, file),
                    "ciphbytes failed");
    const std::string name = "fuzz" + keysetsuffix().utf8_string();
    const std::string path = dir.file(name);
    fuzz::writefile(path, file.data(), file.size());

    // The clear text: the input, or what the cipher gives for it.
    SecretBytes clear;
    CipherOutcome outcome;
    outcome.tagged = encipher;
    const bool deciphered = encipher || deciphbytes(file.data(), file.size(), fuzz::key(), fuzz::keylen, fuzz::rounds,
                                                    fuzz::mixpasses, fuzz::halfblock, chaining, clear, &outcome);
    Fields f;
    const bool parsed = deciphered && outcome.tagged &&
                        (encipher ? f.parse(data, size) : f.parse(clear.data(), clear.size()));

    fuzz::Messages messages;
    KeysetProblem problem = KeysetProblem::none;
    const std::unique_ptr<rsakey> key = loadkeyset(path, fuzz::key(), fuzz::keylen, &problem);

    std::vector<std::uint8_t> after;
    fuzz::check(fuzz::readfile(path, after) && after == file, "the key set file was changed");
    fuzz::check(dir.names() == std::vector<std::string>{name}, "something was left beside the key set");

    if (key) {
        fuzz::check(parsed, "a key from a text that does not read");
        fuzz::check(problem == KeysetProblem::none && messages.texts.empty(), "a loaded key set with a message");
        fuzz::check(key->state == 3, "a loaded key not verified through its primes");
        fuzz::check(same(f, *key), "the key loaded is not the fields of its text");
        fuzz::check(keyverdict(f) != 0, "a key whose modulus is not the product of its primes");
        mpz_class g;
        mpz_gcd(g.get_mpz_t(), fuzz::valueof(f.p).get_mpz_t(), fuzz::valueof(f.q).get_mpz_t());
        fuzz::check(g == 1, "a key from primes that are not coprime");
        return;
    }
    fuzz::check(messages.texts.size() == 1, "a refusal without its one message");
    const wxChar* said = nullptr;
    if (!deciphered) {
        fuzz::check(problem == (outcome.damaged ? KeysetProblem::damaged : KeysetProblem::passphrase),
                    "not the problem of a file that does not decipher");
        said = outcome.damaged ? wxS("Key set is damaged (its integrity tag does not match): ")
                               : wxS("Key set could not be deciphered (wrong passphrase?): ");
    } else if (!parsed) {
        fuzz::check(problem == KeysetProblem::notkeyset, "not the problem of a text that is no key set");
        said = wxS("Not a key set: ");
    } else {
        fuzz::check(problem == KeysetProblem::invalid, "not the problem of a key set without a valid key");
        fuzz::check(keyverdict(f) != 1, "a sound key was refused");
        said = wxS("Key set does not hold a valid key: ");
    }
    fuzz::check(messages.texts.front() == (wxString(said) + wxString::FromUTF8(path)).utf8_string(),
                "not the message of the problem");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setcipherthreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return -1;
    const unsigned mode = data[0] % 3;
    if (mode == 0)
        parsemode(data + 1, size - 1);
    else
        loadmode(data + 1, size - 1, mode == 1);
    return 0;
}
