// Which public keys the programs refuse to encipher for or sign with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publickey/keystrength.h"
#include "publickey/testkeys.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

namespace {

using gmpbridge::pow2;

// An odd modulus of exactly 1024 bits, the shortest that is taken.
const mpz_class shortest = pow2(1023) + 1;

TEST(KeyStrength, EachWeaknessIsNamedAndSoundKeysPass)
{
    const testkeys::Key real = testkeys::make(testkeys::longbits, 3);
    struct Case {
        const char* what;
        mpz_class e, n;
        std::string reason;
    };
    // Entries with several faults fix the order of the checks: e = 2 with n = 3234 is even twice
    // over, yet the short modulus is what gets reported. The exponents at or above n are odd,
    // because an even one would be named as even instead. Sizes sit on the limits: 2^1023 + 1 has
    // 1024 bits, 2^1022 + 1 has 1023.
    const std::vector<Case> cases = {
        {"a real 1024-bit key", real.e, real.n, ""},
        {"e = 3", 3, shortest, ""},
        {"the largest odd e below n", shortest - 2, shortest, ""},
        {"8192 bits", 65537, pow2(8191) + 1, ""},
        {"a real 512-bit key", 65537, testkeys::make(testkeys::shortbits, 1).n,
         "modulus of 512 bits, fewer than 1024"},
        {"n = 3233", 17, 3233, "modulus of 12 bits, fewer than 1024"},
        {"one bit short", 3, pow2(1022) + 1, "modulus of 1023 bits, fewer than 1024"},
        {"no modulus", 3, 0, "modulus of 0 bits, fewer than 1024"},
        {"a short modulus before the other faults", 2, 3234, "modulus of 12 bits, fewer than 1024"},
        {"even n", 65537, pow2(1024) - 2, "even modulus"},
        {"e = 1", 1, shortest, "exponent 1"},
        {"e = 2", 2, shortest, "even exponent"},
        {"e = 65536", 65536, shortest, "even exponent"},
        {"e = 0", 0, shortest, "even exponent"},
        {"e = n", shortest, shortest, "exponent not below the modulus"},
        {"e above n", shortest + 2, shortest, "exponent not below the modulus"},
        {"e far above n", pow2(4000) + 1, shortest, "exponent not below the modulus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkeys::Num e(c.e), n(c.n);
        const rsakey key(wxS("k"), wxS("K"), 0, e, n);
        RecordingSink quiet;
        EXPECT_EQ(keyweakness(key).utf8_string(), c.reason);
        // The reason travels only in the return value; refusing a key shows no message.
        EXPECT_TRUE(quiet.messages.empty());
    }
}

// The verdict is read from the digits: bookkeeping that is out of date
// changes nothing.
TEST(KeyStrength, ReadsTheValueNotItsBookkeeping)
{
    testkeys::Num e(mpz_class(65537)), n(shortest);
    rsakey key(wxS("k"), wxS("K"), 0, e, n);
    // Taken at its word, this count would leave a modulus of one byte and get the key refused as
    // too short.
    key.n.used = 1;
    key.n.top = 3;
    key.e.used = 0;
    key.e.top = -1;
    EXPECT_EQ(keyweakness(key), wxString());
    // Digits are bytes, lowest first: 65537 is 01 00 01, and clearing the first leaves 00 00 01.
    // The counts stay as they were, so the new verdict can only come from the digit itself.
    key.e.digits[0] = 0; // 65536
    EXPECT_EQ(keyweakness(key).utf8_string(), "even exponent");
}

} // namespace
