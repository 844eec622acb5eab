// The RSA block transforms against GMP: every transformed block is the power
// of its padded block, prep_rsa then deciph_e_rsa gives the value back for
// keys of every state and inputs of one and many blocks, and every refusal
// shows its message and leaves the number as stated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "publickey/padding.h"
#include "publickey/rsablock.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"
#include "testkeys.h"

using gmpbridge::holds;
using gmpbridge::tompz;
using testkeys::Num;

namespace {

const char* const toomuch = "too much padding error! \n nothing left for codin!";
const char* const needsprivate = "signature needs private key!!?!";
const char* const decipherlength = "inconsistent length in deciph\n out Blockmodulus!";
const char* const hibyte = "error in deciph_e_rsa \n hibyte not zero";
const char* const inconsistent = "Inconsisten Blocklength \n -> aborting clean_rsa()";

std::uint32_t bytelength(const mpz_class& z)
{
    return static_cast<std::uint32_t>(gmpbridge::bytesof(z).size());
}

std::vector<std::uint8_t> digitsof(const longnumber& n)
{
    return std::vector<std::uint8_t>(n.digits, n.digits + n.size);
}

mpz_class frombytes(const std::uint8_t* bytes, std::size_t count)
{
    mpz_class z;
    mpz_import(z.get_mpz_t(), count, -1, 1, 0, 0, bytes);
    return z;
}

mpz_class powm(const mpz_class& b, const mpz_class& e, const mpz_class& m)
{
    mpz_class r;
    mpz_powm(r.get_mpz_t(), b.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
    return r;
}

// The padded form of z for modulus length s, as pad_rsa makes it after
// srand(seed).
std::vector<std::uint8_t> paddedof(const mpz_class& z, std::uint32_t s, unsigned seed)
{
    LocalNum x(8);
    gmpbridge::frommpz(x, z);
    std::srand(seed);
    pad_rsa(x, s - 1, 2);
    return digitsof(x);
}

// The transformed form of z the way the blocks are defined: each plain block
// of s - 1 bytes of the padded form raised to `exponent` modulo n, in s bytes.
std::vector<std::uint8_t> transformedof(const std::vector<std::uint8_t>& padded, const mpz_class& exponent,
                                        const mpz_class& n)
{
    const std::uint32_t s = bytelength(n), L = s - 1;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < padded.size() / L; ++i) {
        std::vector<std::uint8_t> block = gmpbridge::bytesof(powm(frombytes(padded.data() + i * L, L), exponent, n));
        block.resize(s, 0);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Values of `bytes` bytes (top byte non-zero), zero for 0.
mpz_class valueof(gmpbridge::Operands& rng, std::uint32_t bytes)
{
    return bytes == 0 ? mpz_class(0) : rng.exactbits(8 * bytes);
}

} // namespace

// prep_rsa's blocks are exactly GMP's powers of the padded blocks, for a key
// of state 2 (powers modulo n) and of state 3 (through the primes).
TEST(RsaBlock, EveryTransformedBlockIsThePowerOfItsPaddedBlock)
{
    gmpbridge::Operands rng(7);
    struct Case {
        unsigned bits;
        std::uint32_t bytes; // of the value
        int state;
    };
    const std::uint32_t shortblock = testkeys::shortbits / 8 - 1 - 2 - 4; // payload of one block
    const Case table[] = {
        {testkeys::shortbits, 65, 2},
        {testkeys::shortbits, 65, 3},
        {testkeys::shortbits, shortblock, 3},
        {testkeys::shortbits, 3 * shortblock + 10, 3},
        {testkeys::longbits, 65, 3},
        {64, 20, 2}, // the shortest modulus that leaves room: 8 bytes
        {64, 20, 3},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.bytes) + " bytes, state " +
                     std::to_string(c.state));
        const testkeys::Key k = testkeys::make(c.bits, 11);
        const std::uint32_t s = bytelength(k.n);
        ASSERT_EQ(s, c.bits / 8);
        testkeys::Records keys(k);
        rsakey& key = keys.ofstate(c.state);
        ASSERT_EQ(key.state, c.state);

        const mpz_class z = valueof(rng, c.bytes);
        const unsigned seed = static_cast<unsigned>(rng.next());
        const std::vector<std::uint8_t> padded = paddedof(z, s, seed);
        const std::vector<std::uint8_t> expected = transformedof(padded, k.d, k.n);

        RecordingSink sink;
        LocalNum x(8);
        gmpbridge::frommpz(x, z, 3);
        std::srand(seed);
        ASSERT_TRUE(prep_rsa(x, key));
        EXPECT_EQ(digitsof(x), expected);
        EXPECT_EQ(x->size, padded.size() / (s - 1) * s);
        EXPECT_TRUE(gmpbridge::bookkeepingexact(x));
        EXPECT_TRUE(sink.messages.empty());
        // The key keeps its values (the powers may give n more storage).
        EXPECT_TRUE(holds(key.n, k.n));
        EXPECT_TRUE(holds(key.d, k.d));
        EXPECT_EQ(key.state, c.state);
    }
}

// Signed with a key of state 2 or 3, recovered with the public part of
// every state (state 1 is the public key alone).
TEST(RsaBlock, RecoversTheSignedValueForEveryState)
{
    gmpbridge::Operands rng(8);
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 12);
    testkeys::Records keys(k);
    const std::uint32_t s = bytelength(k.n), payload = s - 1 - 2;
    // One block (from the zero digit to a full first block), a block
    // boundary on each side, many blocks.
    const std::uint32_t lengths[] = {0, 1, payload - 4, payload - 3, 65, 2 * payload - 4, 2 * payload - 3, 300};
    for (int signer : {2, 3}) {
        for (std::uint32_t bytes : lengths) {
            if (signer == 2 && bytes != 65 && bytes != 300)
                continue; // the slower power: two lengths are enough
            const mpz_class z = valueof(rng, bytes);
            LocalNum x(8);
            gmpbridge::frommpz(x, z);
            RecordingSink sink;
            ASSERT_TRUE(prep_rsa(x, keys.ofstate(signer)));
            for (int reader : {1, 2, 3}) {
                SCOPED_TRACE("signed at state " + std::to_string(signer) + ", " + std::to_string(bytes) +
                             " bytes, read at state " + std::to_string(reader));
                LocalNum y(8);
                copynum(y, x);
                ASSERT_TRUE(deciph_e_rsa(y, keys.ofstate(reader)));
                EXPECT_TRUE(holds(y, z));
                EXPECT_EQ(y->size, bytes + 1);
            }
            // A padded zero comes back through resize's length-0 warning.
            const std::vector<RecordedMessage> expected =
                bytes == 0 ? newsonly(std::vector<std::string>(3, "warning: longnum of length 0 \ndoes not make sense!"))
                           : std::vector<RecordedMessage>{};
            EXPECT_EQ(sink.messages, expected);
        }
    }
}

TEST(RsaBlock, RecoveryIgnoresOneByteBeyondTheLastBlock)
{
    gmpbridge::Operands rng(9);
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 13);
    testkeys::Records keys(k);
    const mpz_class z = valueof(rng, 100);
    LocalNum x(8);
    gmpbridge::frommpz(x, z);
    ASSERT_TRUE(prep_rsa(x, keys.primes));
    const std::uint32_t s = bytelength(k.n);
    ASSERT_EQ(x->size % s, 0u);

    for (std::uint8_t extra : {0x00, 0x5A}) {
        RecordingSink sink;
        LocalNum y(8);
        copynum(y, x);
        resize(y, x->size + 1);
        y->digits[x->size] = extra;
        y->counted = 0;
        ASSERT_TRUE(deciph_e_rsa(y, keys.publickey));
        EXPECT_TRUE(holds(y, z));
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(RsaBlock, PrepRefusals)
{
    gmpbridge::Operands rng(10);
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 14);
    testkeys::Records keys(k);
    Num wrongd(k.d + 2);
    rsakey unverified(wxS("u"), wxS("U"), 0, keys.e, keys.n, wrongd);
    ASSERT_EQ(unverified.state, 0);
    rsakey defaultkey;
    // A 7-byte modulus with e = d = 1: a key pair that checks, but too short
    // for the header and the padding.
    Num one(1), seven(gmpbridge::pow2(55) + 12345);
    rsakey shortpair(wxS("s"), wxS("S"), 0, one, seven, one);
    ASSERT_EQ(shortpair.state, 2);
    rsakey shortpublic(wxS("s"), wxS("S"), 0, one, seven);
    Num onebyte(129);
    rsakey tiny(wxS("t"), wxS("T"), 0, one, onebyte);

    struct Case {
        const char* what;
        rsakey* key;
        const char* message;
        bool padded; // x left in its padded form; else unchanged
    };
    const Case table[] = {
        {"public key only", &keys.publickey, needsprivate, true},
        {"pair that failed its check", &unverified, needsprivate, true},
        {"default record: no modulus", &defaultkey, toomuch, false},
        {"modulus of 7 bytes, state 2", &shortpair, toomuch, false},
        {"modulus of 7 bytes, state 1", &shortpublic, toomuch, false},
        {"modulus of 1 byte", &tiny, toomuch, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        const mpz_class z = valueof(rng, 90);
        const unsigned seed = static_cast<unsigned>(rng.next());
        LocalNum x(8);
        gmpbridge::frommpz(x, z, 2);
        const std::vector<std::uint8_t> before = digitsof(x);
        RecordingSink sink;
        std::srand(seed);
        EXPECT_FALSE(prep_rsa(x, *c.key));
        EXPECT_EQ(sink.messages, newsonly({c.message}));
        if (c.padded)
            EXPECT_EQ(digitsof(x), paddedof(z, bytelength(k.n), seed));
        else
            EXPECT_EQ(digitsof(x), before);
    }
}

TEST(RsaBlock, DecipherRefusals)
{
    gmpbridge::Operands rng(11);
    const testkeys::Key k = testkeys::make(testkeys::shortbits, 15);
    const testkeys::Key other = testkeys::make(testkeys::shortbits, 16);
    testkeys::Records keys(k);
    Num othere(other.e), othern(other.n);
    rsakey otherkey(wxS("o"), wxS("O"), 0, othere, othern);
    rsakey defaultkey;
    const std::uint32_t s = bytelength(k.n);

    const mpz_class z = valueof(rng, 150);
    LocalNum signature(8);
    gmpbridge::frommpz(signature, z);
    ASSERT_TRUE(prep_rsa(signature, keys.primes));
    ASSERT_EQ(signature->size, 3 * s);

    // Blocks whose powers are a padded form with a header that claims more
    // than the blocks carry: every block fits, only the padding is wrong.
    std::vector<std::uint8_t> forged = paddedof(z, s, 1);
    const std::uint32_t room = static_cast<std::uint32_t>(forged.size() / (s - 1) * (s - 3) - 4);
    storeword(forged.data(), room + 1);
    const std::vector<std::uint8_t> forgedsignature = transformedof(forged, k.d, k.n);
    // The same with a header that claims exactly what the blocks carry.
    storeword(forged.data(), room);
    const std::vector<std::uint8_t> fullsignature = transformedof(forged, k.d, k.n);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        rsakey* key;
        const char* message; // nullptr: accepted
    };
    std::vector<std::uint8_t> longer = digitsof(signature);
    longer.resize(longer.size() + 2, 0);
    const std::vector<Case> table = {
        {"two bytes beyond the last block", longer, &keys.publickey, decipherlength},
        {"shorter than one block", std::vector<std::uint8_t>(1, 0), &keys.publickey, decipherlength},
        {"a block and a half", std::vector<std::uint8_t>(s + s / 2, 1), &keys.publickey, decipherlength},
        {"default record: no modulus", digitsof(signature), &defaultkey, decipherlength},
        {"another key", digitsof(signature), &otherkey, hibyte},
        {"a header beyond the blocks", forgedsignature, &keys.publickey, inconsistent},
        {"a header that claims all the blocks carry", fullsignature, &keys.publickey, nullptr},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        LocalNum x(8);
        frombytes(x, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()));
        RecordingSink sink;
        const bool result = deciph_e_rsa(x, *c.key);
        if (c.message) {
            EXPECT_FALSE(result);
            EXPECT_EQ(sink.messages, newsonly({c.message}));
            EXPECT_EQ(digitsof(x), c.bytes) << "unchanged";
        } else {
            EXPECT_TRUE(result);
            EXPECT_TRUE(sink.messages.empty());
            EXPECT_GT(x->used, 150u);
            EXPECT_LE(x->used, room);
        }
    }
}

// A modulus too short for any padded form: the blocks are powered, and the
// padding then refuses them.
TEST(RsaBlock, DecipherWithAModulusTooShortForPadding)
{
    Num one(1), seven(gmpbridge::pow2(55) + 12345);
    rsakey shortpublic(wxS("s"), wxS("S"), 0, one, seven);
    const std::vector<std::uint8_t> bytes(14, 0);
    LocalNum x(8);
    frombytes(x, bytes.data(), 14);
    RecordingSink sink;
    EXPECT_FALSE(deciph_e_rsa(x, shortpublic));
    EXPECT_EQ(sink.messages, newsonly({inconsistent}));
    EXPECT_EQ(digitsof(x), bytes);
}
