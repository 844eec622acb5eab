/*
 * Runs small fixed computations through the cipher, digest, integrity tag, key set and number code
 * and compares each result, as text, with a stored answer. A check that cannot finish returns a
 * reason in brackets, such as "(not hashed)", which differs from the answer and so counts as a
 * failure without any separate error path. cliselftest gathers results and answers in one table,
 * prints a line for each and turns the mismatches into the exit status. The digest and key set
 * checks share a scratch folder, which can be removed at the end only if their files are gone by
 * then.
 */
#include "cli/selftest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "cli/batch.h"
#include "cli/text.h"
#include "files/cipherfile.h"
#include "files/hashfile.h"
#include "files/integrity.h"
#include "files/keyset.h"
#include "files/secretbytes.h"
#include "longnumber/longnumber.h"
#include "numtheory/decimal.h"
#include "numtheory/divide.h"
#include "numtheory/expmod.h"
#include "numtheory/hextext.h"
#include "numtheory/modular.h"
#include "numtheory/prime.h"
#include "publickey/rsakey.h"
#include "report/messages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string hex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0xb1 gives 'b' from the shift and '1' from the
        // mask.
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

Bytes unhex(const char* text)
{
    Bytes out;
    // Takes two digits at a time and stops at the end of the text; an odd last digit is dropped.
    // Testing p[0] first keeps p[1] from being read beyond the ending zero.
    for (const char* p = text; p[0] && p[1]; p += 2)
        out.push_back(static_cast<std::uint8_t>(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
    return out;
}

// Filler that any build makes alike: byte i is i * 7 + 3.
Bytes filler(std::size_t size, std::uint8_t seed = 3)
{
    Bytes out(size);
    // The cast wraps the value at 256: with seed 3, byte 37 is 262 - 256 = 6. Other seeds shift
    // the whole row, which gives keys that differ from the data.
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return out;
}

// A known answer, which a test build may be told to get wrong on purpose.
std::string expected(const char* name, std::string value)
{
#ifdef QUORVEL_TEST_SEAMS
    // Compares with the untranslated name, such as "digest", so the variable works in any
    // language. The first character becomes '2' if it was '1' and '1' otherwise, so the answer is
    // sure to differ.
    if (const char* broken = std::getenv("QUORVEL_TEST_BREAK_SELFTEST"); broken && value.size() > 0 &&
        std::string(broken) == name)
        value[0] = value[0] == '1' ? '2' : '1';
#else
    (void)name;
#endif
    return value;
}

// The file cipher's parameters: 4 rounds, 2 mixing passes, half-block 65,
// chaining on.
constexpr std::int32_t rounds = 4, mixpasses = 2, halfblock = 65, chaining = 1;

const char* const passphrase = "selftest passphrase";

// The answers of the implementation that its unit tests hold right, made
// once and kept: the block of 130 filler bytes under a 20-byte filler key;
// 300 filler bytes enciphered under the passphrase above (its filler, which
// is random, fixed with them); the digest of the text below; the tag of
// 1000 filler bytes under a 32-byte filler key.
const char* const blockanswer = "b191c6bdde9a02c234354c1d299bd3bbf6080c036a93bac15b1271baaa00b640cb6622488635316a6a9f9c8055676d6a"
    "f51b2b877bc5df7e9c26465ddbe3ddcf2030dd9d233b19ab7de2ec213ad35781ff27a33454fcb09621a5f9b260a78dfb"
    "5b24347baec2f24396afd2d53b14d1ab1b730535a42f43cf5e222199482c3c02da3a";
const char* const enciphered = "ae7e33ae6a7dc32894cbc42a697583f34bba39656ad5d00f93583ae318cb876a7113b9b0671505f662ca48a5c85e3e0f"
    "045a1b187622e625e017dde5cea17466f5229177d3756c31ef5bccb5d370b41da731d3aad87ab209a21faa0f47558817"
    "e4d6af74b7dd27f532ad4174fd64cf5818db7323f231efc7076755ab1d906fd3aeb94b2b1e62238c8598ee2dd3a61a69"
    "d324015b7bf6b799040676448608f3cf6522c7d147709b45c8301fbcca04adb862d8f9245d5a92188d428cb6fe7f51bb"
    "4e3e060980fa49eeb9d2cae77624bdacb7d4a177e0460b06a93ec98174809acba942897a47b7457f360e328f83873cf2"
    "f26288fb830d685e9ae97d46d00f7586b45174a4a5512d03ba9554b8d71a15275705bb374498be0d81a3112318f7a04f"
    "3eca68d75d84f3803880d57ec0e312c0cfda147059ecbeb7ff94e55928e0b9fc98476f03c8563531c0be4710ac28646c"
    "deb7db79d4689dff2c1e7dd3a3f2740f8f8eea45e993a1fcc8f71e1a13d03e8d7368ccd49e31f3f8784bc25d7d3015e0"
    "e902c9465260";
const char* const digestanswer = "db7f673f56a7b85679dec1b33b1306c1bf4e2e1fcf30b24dc77bbb75f6a87c3c204fa46a246b5e37b582b861d7737bb0"
    "45aeaf222705b58e6f9573b6775ac845e5";
const char* const taganswer = "fbb77fad58256bae5b2c088f391fd2bc";

std::string cipherblock()
{
    // The input is exactly one block, two halves of 65 bytes. The key's 20 bytes match the length
    // written out in both dofeistel calls, so the two must change together.
    const Bytes key = filler(20, 11), in = filler(2 * halfblock);
    const OwnedBytes rk = bytmixmalloc(static_cast<std::int32_t>(key.size()), key.data(), 6, halfblock);
    Bytes out(in.size()), back(in.size());
    if (!rk || !dofeistel(2 * halfblock, 20, in.data(), out.data(), key.data(), rounds, mixpasses, halfblock, rk.get()) ||
        !dofeistel(2 * halfblock, 20, out.data(), back.data(), key.data(), -rounds, mixpasses, halfblock, rk.get()) ||
        back != in)
        return "(no round trip)";
    return hex(out.data(), out.size());
}

// Only deciphering is compared with a fixed answer, since enciphering draws random filler and
// gives other bytes each time. The parameter hides the constant of the same name; the caller
// passes that constant's bytes.
std::string cipherfile(const Bytes& enciphered)
{
    SecretBytes clear;
    const auto key = reinterpret_cast<const std::uint8_t*>(passphrase);
    if (!deciphbytes(enciphered.data(), enciphered.size(), key, static_cast<std::int32_t>(std::strlen(passphrase)),
                     rounds, mixpasses, halfblock, chaining, clear))
        return "(not deciphered)";
    return hex(clear.data(), clear.size());
}

std::string digest(const std::string& folder)
{
    const std::string path = folder + "/text";
    const std::string text = "The quick brown fox jumps over the lazy dog, and then over the lazy dog again, twice.";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return "(no scratch file)";
    // The result is kept so that the file is closed even after a short write. fclose is checked as
    // well, because buffered bytes may reach the disk only then and fail there.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written)
        return "(no scratch file)";
    std::uint8_t h[hashblocklen];
    const bool done = hashdigest(wxString::FromUTF8(path), h);
    std::remove(path.c_str());
    return done ? hex(h, sizeof h) : "(not hashed)";
}

std::string integritytag()
{
    const Bytes key = filler(32, 5), data = filler(1000);
    FileTag tag(key.data(), key.size());
    // Fed in two pieces, 10 and then 990 bytes, so the answer also shows that the tag does not
    // depend on how the data is cut.
    tag.add(data.data(), 10);
    tag.add(data.data() + 10, data.size() - 10);
    std::uint8_t out[taglen];
    tag.finish(out);
    return hex(out, sizeof out);
}

// Owns one longnumber, set up in the constructor and freed in the destructor. Copying is deleted
// because two objects would then free the same number.
struct Number {
    longnumber n;
    Number() { initnum(n, 8); }
    explicit Number(const char* decimal)
    {
        initnum(n, 8);
        fromdecimal(n, wxString::FromUTF8(decimal));
    }
    ~Number() { freenum(n); }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    std::string decimal()
    {
        wxString out;
        return todecimal(n, out) ? out.utf8_string() : "(no decimal)";
    }
};

// The arithmetic: a product, a division with its remainder, a modular
// power, and a prime told from a composite.
std::string arithmetic()
{
    Number a("123456789012345678901234567890"), b("987654321098765432109876543210");
    // The product replaces a, so a.decimal() below shows the result and not the first factor.
    mulnum(a.n, b.n);
    std::string out = a.decimal();
    // This is the product above plus 17 (526900 becomes 526917 at the end), so dividing by b must
    // give back the first factor with remainder 17. The quotient replaces q and the remainder goes
    // into r.
    Number q("121932631137021795226185032733622923332237463801111263526917"), r;
    divnum_qq(q.n, b.n, r.n);
    out += ' ';
    out += q.decimal();
    out += ' ';
    out += r.decimal();
    // 3 to the power 1000 modulo 2^127 - 1, left in base. That modulus is a known prime and serves
    // again below as the number isprime must accept.
    Number base("3"), exponent("1000"), modulus("170141183460469231731687303715884105727");
    expmodul(base.n, exponent.n, modulus.n);
    out += ' ';
    out += base.decimal();
    // The product of the primes 2^61 - 1 and 2^89 - 1, so no small divisor gives it away and the
    // test itself has to find it composite.
    Number composite("1427247692705959880439315947500961989719490561");
    // The test's random bases need no strength: no warning about them.
    const ScopedMessageSink quiet([](const wxString&, const wxString&) {});
    out += isprime(modulus.n, 20) ? " prime" : " composite";
    out += isprime(composite.n, 20) ? " prime" : " composite";
    return out;
}

// A key set written into the scratch folder and read back, then removed:
// the same key, by its modulus, private exponent, id and name.
std::string keysetroundtrip(const std::string& folder)
{
    // The primes are 2^127 - 1 and 2^89 - 1; the modulus expected in cliselftest is their product.
    // Changing any of these numbers means changing that answer too.
    Number e("65537"), p("170141183460469231731687303715884105727"), q("618970019642690137449562111"),
        d("52724439659078533542050878056119532687363428290303798353933435053");
    rsakey key(wxS("selftest"), wxS("Self Test"), 0, e.n, p.n, q.n, d.n);
    const std::string path = folder + "/selftest.r_key_c3";
    const auto pass = reinterpret_cast<const std::uint8_t*>(passphrase);
    const auto passlen = static_cast<std::int32_t>(std::strlen(passphrase));
    const bool written = writekeyset(path, key, pass, passlen, false);
    const std::unique_ptr<rsakey> back = written ? loadkeyset(path, pass, passlen) : nullptr;
    // Removed whether or not the key set could be read, before any return, since the scratch
    // folder must be empty to be deleted.
    std::remove(path.c_str());
    if (!back)
        return "(no round trip)";
    wxString n, dd;
    if (!todecimal(back->n, n) || !todecimal(back->d, dd))
        return "(no decimal)";
    return n.utf8_string() + " " + dd.utf8_string() + " " + back->id.utf8_string() + " " + back->name.utf8_string();
}

// A scratch folder of its own, removed at the end.
struct Scratch {
    std::string path;
    Scratch()
    {
        // An empty TMPDIR counts as unset; without this the folder would be made directly under
        // the root.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-selftest-XXXXXX";
        // mkdtemp writes the name it chose over the X's, hence the writable data(). If it fails,
        // path stays empty, and the two checks that need files report "(no scratch folder)".
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Scratch()
    {
        // rmdir removes only an empty folder, so each check has to delete its own file first.
        if (!path.empty())
            rmdir(path.c_str());
    }
};

} // namespace

int cliselftest(const CliArgs& args)
{
    if (!args.empty()) {
        clierror("selftest: " + fill(tr(wxS("takes no words ('%s')")), {args.front()}));
        return 2;
    }
    const Scratch scratch;
    struct Item {
        const char* name; // as the test seam names it; shown translated
        std::string got, want;
    };
    // Filling the table runs the checks in order, before the first line is printed, and a failed
    // one does not stop the rest. Each name stands twice, once for display and once for expected,
    // and the two spellings must agree for the test seam to find it.
    const Item items[] = {
        {wxTRANSLATE("cipher block"), cipherblock(), expected("cipher block", blockanswer)},
        {wxTRANSLATE("cipher file"), cipherfile(unhex(enciphered)), expected("cipher file", hex(filler(300).data(), 300))},
        {wxTRANSLATE("digest"), scratch.path.empty() ? "(no scratch folder)" : digest(scratch.path), expected("digest", digestanswer)},
        {wxTRANSLATE("integrity tag"), integritytag(), expected("integrity tag", taganswer)},
        {wxTRANSLATE("key set"), scratch.path.empty() ? "(no scratch folder)" : keysetroundtrip(scratch.path),
         expected("key set", "105312291668557186697918027513529248857806893649219117400977309697 "
                             "52724439659078533542050878056119532687363428290303798353933435053 selftest Self Test")},
        {wxTRANSLATE("arithmetic"), arithmetic(),
         expected("arithmetic", "121932631137021795226185032733622923332237463801111263526900 "
                                "123456789012345678901234567890 17 154345368912201178109425541818297590387 "
                                "prime composite")},
    };
    int failed = 0;
    for (const Item& item : items) {
        const bool ok = item.got == item.want;
        failed += ok ? 0 : 1;
        const std::string name = fill(tr(wxString::FromUTF8(item.name)));
        clioutput("selftest: " + fill(ok ? tr(wxS("%s ok")) : tr(wxS("%s FAILED")), {name}) + "\n");
    }
    // Counted from the table, so a new item needs no change to the sum.
    const int count = static_cast<int>(sizeof items / sizeof items[0]);
    if (failed == 0)
        clioutput("selftest: " + fill(tr(wxS("all %s passed")), {std::to_string(count)}) + "\n");
    else
        clioutput("selftest: " + fill(tr(wxS("%s of %s FAILED")), {std::to_string(failed), std::to_string(count)}) +
                  "\n");
    return failed == 0 ? 0 : 1;
}
