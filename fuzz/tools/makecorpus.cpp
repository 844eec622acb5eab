// Makes the seed corpora of the fuzz targets, fuzz/corpus/TARGET/seed-N, from
// what the product itself writes: enciphered and hybrid files, signature
// texts of check and verify, key export texts, key sets, number files,
// hidden file names, decimal and hexadecimal texts.
//
//     build/fuzz/fuzz_makecorpus fuzz/corpus
//
// The enciphered files carry random filler, so each run makes other bytes of
// the same kind.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "files/digests.h"
#include "files/hashfile.h"
#include "files/hybridfile.h"
#include "files/keyset.h"
#include "files/numberfile.h"
#include "fuzz/fuzzsupport.h"
#include "longnumber/seed.h"
#include "numtheory/decimal.h"
#include "numtheory/hextext.h"
#include "publickey/filename.h"
#include "publickey/keyexport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

fs::path root;

void put(const std::string& target, int index, const Bytes& bytes)
{
    const fs::path dir = root / target;
    fs::create_directories(dir);
    fuzz::writefile((dir / ("seed-" + std::to_string(index))).string(), bytes.data(), bytes.size());
}

void put(const std::string& target, int index, const std::string& text)
{
    put(target, index, Bytes(text.begin(), text.end()));
}

Bytes counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

// The file enciphered by `service` ("_c3" or "_rsa").
Bytes enciphered(const Bytes& plain, bool hybrid)
{
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string source = dir.file("data");
    fuzz::writefile(source, plain.data(), plain.size());
    fuzz::PathBuffer path(source);
    const bool ok = hybrid ? ciphrsa(path.text, *fuzz::records().primes, fuzz::rounds, fuzz::mixpasses, fuzz::halfblock)
                           : ciphfile(path.text, fuzz::key(), fuzz::keylen, fuzz::rounds, fuzz::mixpasses,
                                      fuzz::halfblock, 1);
    fuzz::check(ok, "the product did not encipher");
    Bytes out;
    fuzz::check(fuzz::readfile(path.text, out), "no enciphered file");
    dir.clear();
    return out;
}

Bytes withdamage(std::uint8_t kind, std::uint8_t change, unsigned where, const Bytes& plain)
{
    Bytes b{kind, change, static_cast<std::uint8_t>(where), static_cast<std::uint8_t>(where >> 8)};
    b.insert(b.end(), plain.begin(), plain.end());
    return b;
}

// The bytes of the file that `write` makes in the fuzz folder.
template <typename Write>
Bytes written(Write write)
{
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string file = dir.file("written");
    fuzz::check(write(file), "the product wrote no file");
    Bytes out;
    fuzz::check(fuzz::readfile(file, out), "the product left no file");
    dir.clear();
    return out;
}

Bytes withmode(std::uint8_t mode, const Bytes& rest)
{
    Bytes b{mode};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

std::string textof(longnumber& n, bool hex)
{
    wxString t;
    fuzz::check(hex ? tohex(n, t) : todecimal(n, t), "the product wrote no text");
    return t.utf8_string();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUSFOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    fuzz::Messages quiet;
    fuzz::check(loadseed(), "no seed number");

    const std::size_t lengths[] = {0, 3, 80, 81, 211};
    int i = 0;
    for (std::size_t n : lengths)
        put("c3", i++, enciphered(counting(n), false));
    i = 0;
    for (std::size_t n : {0, 5, 80, 200})
        put("rsa", i++, enciphered(counting(n), true));

    const Bytes small = counting(20), longer = counting(150);
    int k = 0;
    for (const std::string target : {"c3_damage", "rsa_damage"}) {
        k = 0;
        put(target, k++, withdamage(0, 0, 0, small));
        put(target, k++, withdamage(1, 0x40, 5, small));
        put(target, k++, withdamage(1, 0x01, 140, longer));
        put(target, k++, withdamage(2, 0, 129, longer));
        put(target, k++, withdamage(3, 0x0a, 7, Bytes()));
    }

    // Signature texts of the digests of a few files.
    i = 0;
    for (std::size_t n : {1, 65, 100}) {
        const Bytes data = counting(n);
        const std::string file = fuzz::folder().file("hashed");
        fuzz::writefile(file, data.data(), data.size());
        std::uint8_t h[hashblocklen];
        wxString text;
        fuzz::check(hashdigest(wxString::FromUTF8(file), h) && signaturetext(h, text), "no digest");
        put("sig", i++, text.utf8_string());
        if (n == 100)
            put("sig", i++, text.utf8_string() + "\n");
    }
    fuzz::folder().clear();

    // Key export texts, the fuzz key's among them, and numbers as text.
    fuzz::Records& keys = fuzz::records();
    LocalNum three(8), fifty(8), big(8), zero(8);
    setint(three, 3);
    setint(fifty, 55);
    setint(zero, 0);
    fuzz::loadnum(big, keys.k.n * keys.k.d + 12345);
    put("export", 0, exporttext(wxS("k1"), wxS("T"), three, fifty));
    put("export", 1, exporttext(keys.primes->id, keys.primes->name, keys.primes->e, keys.primes->n) + "\n");
    put("export", 2, exporttext(wxString::FromUTF8("\xc3\xa9t\xc3\xa9"), wxS("Jon  Doe"), three, big) + "\r\n");

    i = 0;
    for (longnumber* n : {&zero.get(), &fifty.get(), &keys.primes->n, &big.get()}) {
        put("fromdecimal", i, textof(*n, false));
        put("fromhex", i, textof(*n, true));
        ++i;
    }
    put("fromdecimal", i, "1x2");
    put("fromhex", i, "fF");

    // readhex2: a maxlen byte, then the bytes of a number as two-digit words.
    i = 0;
    for (longnumber* n : {&fifty.get(), &keys.primes->n, &big.get()}) {
        std::string hex = textof(*n, true);
        if (hex.size() % 2)
            hex = "0" + hex;
        std::string words(1, static_cast<char>(8 + 64));
        for (std::size_t j = 0; j < hex.size(); j += 2)
            words += hex.substr(j, 2) + (j % 16 == 14 ? "\n" : " ");
        put("readhex2", i++, words);
    }
    put("readhex2", i, std::string(1, static_cast<char>(8 + 3)) + "0a ff 10 9e71 zz");

    // Signature texts of verify, as sign writes them.
    i = 0;
    for (longnumber* n : {&zero.get(), &fifty.get(), &big.get()}) {
        const Bytes rsg = written([&](const std::string& file) { return writesig(wxString::FromUTF8(file), *n); });
        put("rsg", i++, rsg);
        if (n == &big.get()) {
            put("rsg", i++, std::string(rsg.begin(), rsg.end()) + "\n");
            put("rsg", i++, std::string(rsg.begin(), rsg.end()) + "\r\n");
        }
    }

    // Number files: as lonufil writes them, and one with zeros on top.
    i = 0;
    LocalNum twofiftyeight(8);
    setint(twofiftyeight, 258);
    for (longnumber* n : {&zero.get(), &twofiftyeight.get(), &keys.primes->n, &big.get()})
        put("lonufil", i++, written([&](const std::string& file) { return lonufil(*n, wxString::FromUTF8(file)); }));
    put("lonufil", i, Bytes{0x02, 0x01, 0x00, 0x00, 0x00});

    // Key sets: the clear text (mode 0), the clear text to be enciphered
    // (mode 1) and the file writekeyset writes (mode 2), for the fuzz key
    // and for one with other id and name.
    i = 0;
    rsakey other(wxString::FromUTF8("\xc3\xa9t\xc3\xa9"), wxS("Jon  Doe"), 0, keys.primes->e, keys.primes->p,
                 keys.primes->q, keys.primes->d);
    fuzz::check(other.state == 3, "the second key set's key does not verify");
    for (rsakey* key : {keys.primes.get(), &other}) {
        SecretBytes text;
        fuzz::check(keysettext(*key, text), "no key set text");
        const Bytes clear(text.data(), text.data() + text.size());
        put("keyset", i++, withmode(0, clear));
        put("keyset", i++, withmode(1, clear));
        put("keyset", i++, withmode(2, written([&](const std::string& file) {
                                 return writekeyset(file, *key, fuzz::key(), fuzz::keylen, true);
                             })));
    }

    // A key set whose primes are equal: it reads, but holds no key.
    {
        rsakey same;
        same.id = wxS("same");
        same.name = wxS("Same Primes");
        LocalNum square(8);
        fuzz::loadnum(square, keys.k.p * keys.k.p);
        fuzz::check(copynum(same.e, keys.primes->e) && copynum(same.n, square) && copynum(same.d, keys.primes->d) &&
                        copynum(same.p, keys.primes->p) && copynum(same.q, keys.primes->p),
                    "copynum failed");
        SecretBytes text;
        fuzz::check(keysettext(same, text), "no key set text");
        put("keyset", i++, withmode(1, Bytes(text.data(), text.data() + text.size())));
    }

    // Hidden names, under the key of the name target, bare and in a folder.
    LocalNum namekey(8);
    setint(namekey, nametestkey);
    i = 0;
    for (const char* name : {"README", "notes.txt", "\xc3\xa9t\xc3\xa9.tar.gz", ".profile"}) {
        wxString hidden;
        fuzz::check(hidename(wxString::FromUTF8(name), namekey, hidden), "no hidden name");
        put("revealname", i++, hidden.utf8_string());
        if (i == 2)
            put("revealname", i++, "some/folder/" + hidden.utf8_string());
    }
    return 0;
}
