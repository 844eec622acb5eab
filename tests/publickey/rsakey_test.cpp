// The RSA key record: what each constructor leaves, the block-size rule, the
// self-checks that decide the state, copykey, and the two global records.
#include <gtest/gtest.h>

#include <vector>

#include "publickey/rsakey.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"
#include "testkeys.h"

using gmpbridge::holds;
using gmpbridge::tompz;
using testkeys::Num;

namespace {

::testing::AssertionResult zeroofsize(const longnumber& n, std::uint32_t size)
{
    if (n.size != size)
        return ::testing::AssertionFailure() << "size " << n.size << ", expected " << size;
    return holds(n, 0);
}

} // namespace

TEST(RsaKey, DefaultRecord)
{
    RecordingSink sink;
    rsakey key;
    EXPECT_EQ(key.state, 0);
    EXPECT_EQ(key.blosiz, 0u);
    EXPECT_EQ(key.id, wxS("default"));
    EXPECT_EQ(key.name, wxS("Jon Doe"));
    EXPECT_TRUE(key.reservedtext.empty());
    for (const longnumber* n : {&key.e, &key.n, &key.d, &key.p, &key.q, &key.reservednum})
        EXPECT_TRUE(zeroofsize(*n, 8));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(RsaKey, PublicKeyIsTakenAsGiven)
{
    RecordingSink sink;
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 1);
    // Spare storage above the values: the copies keep it.
    Num e(k.e, 3), n(k.n, 5);
    struct Case {
        std::uint32_t blosiz;
        bool wrongexponent; // nothing is verified: a useless e is stored too
    };
    for (const Case c : {Case{0, false}, Case{17, false}, Case{100000, true}}) {
        Num wrong(k.e + 2);
        rsakey key(wxS("k1"), wxS("T"), c.blosiz, c.wrongexponent ? wrong.get() : e.get(), n);
        EXPECT_EQ(key.state, 1);
        EXPECT_EQ(key.blosiz, c.blosiz) << "stored unchecked";
        EXPECT_EQ(key.id, wxS("k1"));
        EXPECT_EQ(key.name, wxS("T"));
        EXPECT_TRUE(holds(key.e, c.wrongexponent ? k.e + 2 : k.e));
        EXPECT_TRUE(holds(key.n, k.n));
        EXPECT_EQ(key.n.size, n.get().size);
        EXPECT_TRUE(holds(key.d, 0));
        EXPECT_TRUE(zeroofsize(key.p, 8));
        EXPECT_TRUE(zeroofsize(key.q, 8));
    }
    EXPECT_TRUE(sink.messages.empty());
}

// Every constructor's state for good and bad key material: a pair is checked
// modulo n, a key from primes through its primes first.
TEST(RsaKey, StatesFollowTheSelfChecks)
{
    RecordingSink sink;
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 2);
    // Three primes: n = r1 * (r2 * r3) with d inverting e modulo the
    // product of r - 1. The pair is good, but its "primes" are not both
    // prime, so the check through them fails and the plain one decides.
    const testkeys::Key a = testkeys::make(192, 3), b = testkeys::make(256, 4);
    const mpz_class r1 = a.p, composite = b.p * b.q, n3 = r1 * composite;
    mpz_class d3;
    const mpz_class phi3 = (r1 - 1) * (b.p - 1) * (b.q - 1), e3 = 65537;
    ASSERT_NE(mpz_invert(d3.get_mpz_t(), e3.get_mpz_t(), phi3.get_mpz_t()), 0);

    struct Case {
        const char* what;
        mpz_class e, p, q, d;
        int pairstate;   // rsakey(id, name, 0, e, p * q, d)
        int primesstate; // rsakey(id, name, 0, e, p, q, d)
    };
    const std::vector<Case> table = {
        {"good key", k.e, k.p, k.q, k.d, 2, 3},
        {"primes in the other order", k.e, k.q, k.p, k.d, 2, 3},
        {"d not the inverse of e", k.e, k.p, k.q, k.d + 2, 0, 0},
        {"e not the one d inverts", k.e + 2, k.p, k.q, k.d, 0, 0},
        {"zero d", k.e, k.p, k.q, 0, 0, 0},
        {"a composite factor", e3, r1, composite, d3, 2, 2},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        Num e(c.e), n(c.p * c.q), d(c.d), p(c.p), q(c.q);
        rsakey pair(wxS("id"), wxS("name"), 0, e, n, d);
        EXPECT_EQ(pair.state, c.pairstate);
        EXPECT_TRUE(holds(pair.d, c.d));
        rsakey fromprimes(wxS("id"), wxS("name"), 0, e, p, q, d);
        EXPECT_EQ(fromprimes.state, c.primesstate);
        EXPECT_EQ(tompz(fromprimes.n), c.p * c.q);
        EXPECT_TRUE(holds(fromprimes.p, c.p));
        EXPECT_TRUE(holds(fromprimes.q, c.q));
        EXPECT_TRUE(holds(fromprimes.d, c.d));
        EXPECT_TRUE(holds(fromprimes.e, c.e));
        const std::uint32_t bytes = static_cast<std::uint32_t>((mpz_sizeinbase(n3.get_mpz_t(), 2) + 7) / 8);
        if (c.p * c.q == n3)
            EXPECT_EQ(fromprimes.blosiz, bytes - 1);
        else
            EXPECT_EQ(fromprimes.blosiz, testkeys::shortbits / 8 - 1);
        EXPECT_EQ(pair.blosiz, fromprimes.blosiz);
        EXPECT_EQ(verifykey(pair), c.pairstate == 2);
    }
    EXPECT_TRUE(sink.messages.empty()) << "a failed check is silent";
}

TEST(RsaKey, BlockSizeOfAPairFollowsTheModulus)
{
    RecordingSink sink;
    // e = d = 1 inverts modulo every n: the checks pass at once, also for
    // moduli far too long for a real power in a test.
    struct Case {
        std::uint32_t modulusbytes; // significant bytes of n
        std::uint32_t given;
        std::uint32_t blosiz;
    };
    const Case table[] = {
        {128, 0, 127},
        {8, 0, 7},
        {65536, 0, 65535},
        {65537, 0, 65535},
        {70000, 0, 65535},
        {128, 500, 500}, // a given size is stored unchecked
        {128, 3, 3},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.modulusbytes);
        const mpz_class nvalue = gmpbridge::pow2(8 * c.modulusbytes - 1) + 12345;
        Num one(1), n(nvalue, 2);
        rsakey pair(wxS("id"), wxS("name"), c.given, one, n, one);
        EXPECT_EQ(pair.state, 2);
        EXPECT_EQ(pair.blosiz, c.blosiz);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(RsaKey, CheckBlosizLowersAStoredSizeAboveTheLimitOnce)
{
    struct Case {
        mpz_class n;
        std::uint32_t stored;
        std::uint32_t limit;
        std::uint32_t after;
        bool message;
    };
    const mpz_class n128 = gmpbridge::pow2(8 * 128 - 1) + 1;
    const std::vector<Case> table = {
        {n128, 200, 127, 127, true},
        {n128, 128, 127, 127, true},
        {n128, 127, 127, 127, false},
        {n128, 5, 127, 5, false}, // gives the limit, keeps the smaller size
        {n128, 0, 127, 0, false},
        {0, 70000, 65535, 65535, true}, // a zero modulus: the largest limit
        {0, 65535, 65535, 65535, false},
        {1, 1, 0, 0, true},             // one byte: no room at all
        {gmpbridge::pow2(8 * 65536 - 1), 70000, 65535, 65535, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.stored);
        RecordingSink sink;
        Num e(3), n(c.n, 4);
        rsakey key(wxS("id"), wxS("name"), c.stored, e, n); // stored as given
        EXPECT_EQ(checkblosiz(key), c.limit);
        EXPECT_EQ(key.blosiz, c.after);
        std::vector<RecordedMessage> expected;
        if (c.message)
            expected = newsonly({"blosiz was defective \n and had to be resized!"});
        EXPECT_EQ(sink.messages, expected);
        sink.clear();
        EXPECT_EQ(checkblosiz(key), c.limit);
        EXPECT_TRUE(sink.messages.empty()) << "lowered once, then in bounds";
    }
}

TEST(RsaKey, CheckBlosizRecountsTheModulus)
{
    RecordingSink sink;
    Num e(3), n(gmpbridge::pow2(8 * 20 - 1));
    rsakey key(wxS("id"), wxS("name"), 0, e, n);
    // A stale cache that claims a longer modulus: the rule reads the digits.
    key.n.used = 40;
    key.n.counted = 1;
    EXPECT_EQ(checkblosiz(key), 19u);
    EXPECT_EQ(key.n.used, 20u);
}

TEST(RsaKey, CopykeyCopiesAllButTheReservedFields)
{
    RecordingSink sink;
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 5);
    Num e(k.e), p(k.p), q(k.q), d(k.d);
    rsakey src(wxS("source"), wxS("Sour Ce"), 0, e, p, q, d);
    ASSERT_EQ(src.state, 3);
    setint(src.reservednum, 77);
    src.reservedtext = wxS("theirs");

    rsakey dst;
    setint(dst.reservednum, 5);
    dst.reservedtext = wxS("mine");
    EXPECT_TRUE(copykey(dst, src));
    EXPECT_EQ(dst.id, wxS("source"));
    EXPECT_EQ(dst.name, wxS("Sour Ce"));
    EXPECT_EQ(dst.blosiz, src.blosiz);
    EXPECT_EQ(dst.state, 3);
    for (auto field : {&rsakey::e, &rsakey::n, &rsakey::p, &rsakey::q, &rsakey::d}) {
        EXPECT_EQ(tompz(dst.*field), tompz(src.*field));
        EXPECT_EQ((dst.*field).size, (src.*field).size);
        EXPECT_TRUE(gmpbridge::bookkeepingexact(dst.*field));
    }
    EXPECT_TRUE(holds(dst.reservednum, 5));
    EXPECT_EQ(dst.reservedtext, wxS("mine"));
    // A copy is a working key of its own.
    EXPECT_TRUE(verifykey_crt(dst));
    EXPECT_TRUE(copykey(dst, dst));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(RsaKey, GlobalRecords)
{
    RecordingSink sink;
    // This program's start-up does not create them: only the programs do.
    EXPECT_EQ(globalkey(0), nullptr);
    createglobalkeys();
    rsakey* first = globalkey(0);
    rsakey* second = globalkey(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (rsakey* key : {first, second}) {
        EXPECT_EQ(key->state, 0);
        EXPECT_EQ(key->id, wxS("default"));
        EXPECT_EQ(key->name, wxS("Jon Doe"));
    }
    createglobalkeys(); // already there: the same records stay
    EXPECT_EQ(globalkey(0), first);
    EXPECT_EQ(globalkey(2), nullptr);
    releaseglobalkeys();
    EXPECT_EQ(globalkey(0), nullptr);
    EXPECT_EQ(globalkey(1), nullptr);
    releaseglobalkeys(); // a second release is no double free and no message
    EXPECT_TRUE(sink.messages.empty());
}
