// Modular addition, subtraction and multiplication, and the plain product,
// against GMP, plus the worked examples and the diagnostic's messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "numtheory/modular.h"
#include "referee.h"

using namespace referee;
using gmpbridge::bookkeepingexact;
using gmpbridge::edgepatterns;

namespace {

// The operands of one random modular case. The tests build a fresh one inside the loop, so no
// digits or storage carry over from one case to the next.
struct Loaded {
    LocalNum a, b, m;
};

// Loads the records in the fixed order a, b, m. The generator is handed to each load, so changing
// the order can change what a given seed produces.
void setall(Loaded& l, const mpz_class& a, const mpz_class& b, const mpz_class& m, Operands& rng)
{
    load(l.a, a, rng);
    load(l.b, b, rng);
    load(l.m, m, rng);
}

// A modulus for a random case: any length, often one byte, never zero.
mpz_class modulusof(Operands& rng, const std::vector<mpz_class>& edges)
{
    mpz_class m;
    do {
        // One round in five takes a single-byte modulus from 1 to 255, which keeps the short
        // moduli frequent. The other branch can produce zero, and the loop then draws again, so
        // callers may divide by the result.
        m = rng.below(5) == 0 ? mpz_class(1 + rng.below(255)) : valueof(rng, skewedbits(rng), edges);
    } while (m == 0);
    return m;
}

// An operand: usually below about the modulus' length, sometimes well above
// it, so that the in-place reductions have work to do.
mpz_class operandof(Operands& rng, const mpz_class& m, const std::vector<mpz_class>& edges)
{
    const unsigned mbits = static_cast<unsigned>(mpz_sizeinbase(m.get_mpz_t(), 2));
    const unsigned r = rng.below(10);
    // Six draws in ten ask for 0 to mbits bits, three for mbits to mbits + 16, and one for a
    // length unrelated to m. With m = 11, mbits is 4, so the first group asks for 0 to 4 bits and
    // the second for 4 to 20.
    const unsigned bits = r < 6 ? rng.below(mbits + 1) : r < 9 ? mbits + rng.below(17) : skewedbits(rng);
    return valueof(rng, bits, edges);
}

// The length of the main random loops. The follow-up loops for reduced operands and for modular
// squaring in place run a tenth of it, and where two product variants are tested each gets the
// full number.
constexpr int cases = 100000;

} // namespace

TEST(Addwords, WorkedExamples)
{
    RecordingSink sink;
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
        // The length expected from recount, in bytes: 0x100000000 needs 33 bits and so 5 bytes,
        // and twice the 80-bit all-ones value needs 81 bits and so 11.
        std::uint32_t used;
    };
    const Case table[] = {
        {"0xFFFFFFFF", "1", "0x100000000", 5},
        {"0x10000000000000001", "0xFFFFFFFFFFFFFFFF", "0x20000000000000000", 9},
        {"1", "0xFFFFFFFF", "0x100000000", 5}, // smaller accumulator: ordered
        {"0", "0", "0", 0},
        {"0xFFFFFFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFFFFFF", "0x1FFFFFFFFFFFFFFFFFFFE", 11},
    };
    for (const Case& c : table) {
        for (int order : {1, 0}) {
            LocalNum a(8), b(8);
            gmpbridge::frommpz(a, fromstring(c.a));
            gmpbridge::frommpz(b, fromstring(c.b));
            // With order 0 the first operand must not be the smaller one, so the row 1 +
            // 0xFFFFFFFF runs with order 1 only. Equal operands still run both ways.
            if (order == 0 && fromstring(c.a) < fromstring(c.b))
                continue;
            EXPECT_EQ(addwords(a, b, order), 0) << c.a << " + " << c.b;
            // addwords leaves the length uncounted, so recount has to run before the value is
            // compared. A test that skips the recount would compare through a stale length.
            EXPECT_EQ(a->counted, 0) << "the caller recounts";
            EXPECT_EQ(recount(a), c.used);
            EXPECT_TRUE(holds(a, fromstring(c.sum))) << c.a << " + " << c.b;
            EXPECT_TRUE(holds(b, fromstring(c.b)));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Addwords, SmallerAccumulatorWithoutOrderStaysInsideItsStorage)
{
    // With order off the caller should pass the larger value first; a smaller
    // one must still get the right sum and never a write past its block.
    RecordingSink sink;
    // The accumulator starts with the smallest storage while the sum, 1 + 0xFFFFFFFF =
    // 0x100000000, needs five bytes. The right answer is possible only if addwords makes room for
    // b's length and for the carry beyond it.
    LocalNum a(1), b(8);
    setint(b, 0xFFFFFFFFu);
    resize(a, 1);
    a->digits[0] = 1;
    // The digit was written directly and not through setint, so the count is cleared to mark the
    // length as not up to date.
    a->counted = 0;
    EXPECT_EQ(addwords(a, b, 0), 0);
    recount(a);
    EXPECT_TRUE(holds(a, fromstring("0x100000000")));
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Addwords, AgreesWithGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0001);
    const auto edges = edgepatterns(4096);
    for (int i = 0; i < cases; ++i) {
        const mpz_class a = valueof(rng, skewedbits(rng), edges);
        const mpz_class b = valueof(rng, skewedbits(rng), edges);
        // Order 0 is drawn only when a >= b, which is its precondition; a smaller first operand
        // forces order 1. About half of the eligible cases therefore take each path.
        const int order = a >= b ? static_cast<int>(rng.below(2)) : 1;
        LocalNum x(8), y(8);
        load(x, a, rng);
        load(y, b, rng);
        ASSERT_EQ(addwords(x, y, order), 0) << show("a", a) << show(" b", b);
        recount(x);
        ASSERT_TRUE(holds(x, a + b)) << show("a", a) << show(" b", b) << " order " << order;
        ASSERT_TRUE(holds(y, b));
    }
    // Adding a number to itself.
    for (const mpz_class& a : edges) {
        LocalNum x(8);
        load(x, a, rng);
        // Both arguments are the same record, so the addition overwrites the digits it also reads
        // as its source. The sum must still be 2a, including the carry that lengthens the number.
        addwords(x, x, 1);
        recount(x);
        ASSERT_TRUE(holds(x, 2 * a)) << show("a", a);
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Addmodul, WorkedExamplesReduceTheSecondOperandInPlace)
{
    RecordingSink sink;
    struct Case {
        // bafter is b mod m, because addmodul reduces its second operand in place. For 15 + 20 mod
        // 11 the operands become 4 and 9, the sum 13 reduces to 2, and b is left holding 9.
        std::uint32_t a, b, m, sum, bafter;
    };
    const Case table[] = {
        {5, 9, 11, 3, 9},
        {15, 20, 11, 2, 9},
        {0, 0, 11, 0, 0},
        {10, 1, 11, 0, 1},
        {2, 200, 7, 6, 4}, // smaller first operand after reduction
        {6, 6, 7, 5, 6},
        {1000, 1000, 1, 0, 0},
    };
    for (const Case& c : table) {
        LocalNum a(8), b(8), m(8);
        setint(a, c.a);
        setint(b, c.b);
        setint(m, c.m);
        EXPECT_EQ(addmodul(a, b, m, 1), 0);
        EXPECT_TRUE(holds(a, c.sum)) << c.a << " + " << c.b << " mod " << c.m;
        EXPECT_TRUE(holds(b, c.bafter));
        EXPECT_TRUE(holds(m, c.m));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Addmodul, AgreesWithGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0002);
    const auto edges = edgepatterns(4096);
    for (int i = 0; i < cases; ++i) {
        const mpz_class m = modulusof(rng, edges);
        const mpz_class a = operandof(rng, m, edges);
        const mpz_class b = operandof(rng, m, edges);
        Loaded l;
        setall(l, a, b, m, rng);
        ASSERT_EQ(addmodul(l.a, l.b, l.m, 1), 0);
        ASSERT_TRUE(holds(l.a, mod(a + b, m))) << show("a", a) << show(" b", b) << show(" m", m);
        // The second operand is compared with its residue and not with its loaded value: with
        // order 1 the reduction of b is a visible side effect that callers have to expect.
        ASSERT_TRUE(holds(l.b, mod(b, m))) << show("b", b) << show(" m", m);
        ASSERT_TRUE(holds(l.m, m));
    }
    // With order off the operands are residues already.
    for (int i = 0; i < cases / 10; ++i) {
        const mpz_class m = modulusof(rng, edges);
        mpz_class a = mod(operandof(rng, m, edges), m);
        mpz_class b = mod(operandof(rng, m, edges), m);
        // Order 0 needs the larger residue first as well as reduced operands, hence the swap. Both
        // values are below m, so their sum is below 2m.
        if (a < b)
            swap(a, b);
        Loaded l;
        setall(l, a, b, m, rng);
        ASSERT_EQ(addmodul(l.a, l.b, l.m, 0), 0);
        ASSERT_TRUE(holds(l.a, mod(a + b, m))) << show("a", a) << show(" b", b) << show(" m", m);
        // b was already a residue, so here it has to come back exactly as it was loaded.
        ASSERT_TRUE(holds(l.b, b));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Subtrmodul, WorkedExamplesLeaveTheSecondOperand)
{
    RecordingSink sink;
    struct Case {
        // There is no column for b afterwards, because subtrmodul must leave it alone even when it
        // is larger than m. For 2 - 30 mod 11, 30 counts as 8, 2 - 8 is -6, and adding 11 gives 5,
        // while b still holds 30.
        std::uint32_t a, b, m, difference;
    };
    const Case table[] = {
        {3, 5, 11, 9}, {5, 3, 11, 2}, {5, 5, 11, 0}, {0, 0, 11, 0}, {0, 1, 11, 10},
        {30, 8, 11, 0}, {8, 30, 11, 0}, {2, 30, 11, 5}, {30, 2, 11, 6}, {1, 1000, 7, 2},
    };
    for (const Case& c : table) {
        LocalNum a(8), b(8), m(8);
        setint(a, c.a);
        setint(b, c.b);
        setint(m, c.m);
        // Success is a true result here, whereas addmodul and addwords report it with 0. The two
        // conventions must not be mixed up when a check is copied between tests.
        EXPECT_TRUE(subtrmodul(a, b, m));
        EXPECT_TRUE(holds(a, c.difference)) << c.a << " - " << c.b << " mod " << c.m;
        EXPECT_TRUE(holds(b, c.b));
        EXPECT_TRUE(holds(m, c.m));
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Subtrmodul, AgreesWithGmp)
{
    RecordingSink sink;
    Operands rng(0x5eed0003);
    const auto edges = edgepatterns(4096);
    for (int i = 0; i < cases; ++i) {
        const mpz_class m = modulusof(rng, edges);
        const mpz_class a = operandof(rng, m, edges);
        // One case in sixteen subtracts equal values. Long random operands would hardly ever
        // coincide, and the zero difference is an edge of its own.
        const mpz_class b = rng.below(16) == 0 ? a : operandof(rng, m, edges);
        Loaded l;
        setall(l, a, b, m, rng);
        ASSERT_TRUE(subtrmodul(l.a, l.b, l.m));
        // a - b can be negative, so the reference has to be the residue from 0 to m - 1, as 3 - 5
        // mod 11 gives 9 in the table above.
        ASSERT_TRUE(holds(l.a, mod(a - b, m))) << show("a", a) << show(" b", b) << show(" m", m);
        ASSERT_TRUE(holds(l.b, b));
        ASSERT_TRUE(holds(l.m, m));
    }
    EXPECT_TRUE(sink.messages.empty());
}

namespace {

using Product = std::function<std::int32_t(longnumber&, longnumber&, longnumber&)>;

// Pairs a product with the name printed on failure, since the same checks run over several
// variants and the operands alone would not tell which one broke.
struct NamedProduct {
    const char* name;
    Product f;
};

// Both variants are held to the same products, side effects and return values, so they have to
// stay interchangeable. A further variant added here is picked up by the Mulmodul tests without
// other changes.
const NamedProduct modularproducts[] = {
    {"mulmodul", [](longnumber& a, longnumber& b, longnumber& m) { return mulmodul(a, b, m); }},
    {"mulmodul_skip", [](longnumber& a, longnumber& b, longnumber& m) { return mulmodul_skip(a, b, m); }},
};

// The bits of the reduced multiplier that a product processes.
std::int32_t expectedbits(const mpz_class& a, const mpz_class& b)
{
    // A zero operand or a multiplier of 1 needs no bit loop, so the count is 0. Otherwise it is
    // the bit length of b: 98 has its top bit at position 6 and gives 7. Modular callers must pass
    // operands that are already reduced.
    if (a == 0 || b <= 1)
        return 0;
    return static_cast<std::int32_t>(topbit(b) + 1);
}

} // namespace

TEST(Mulmodul, WorkedExamples)
{
    RecordingSink sink;
    struct Case {
        // For 200 * 300 mod 101 the operands reduce to 99 and 98, the product is 6, b keeps 98,
        // and the result is 7, the bit length of 98. In 0 * 7 mod 5 the product is known at once,
        // yet b must still be reduced to 2.
        std::uint32_t a, b, m, product, bafter;
        std::int32_t result;
    };
    const Case table[] = {
        {7, 1, 5, 2, 1, 0},
        {7, 0, 5, 0, 0, 0},
        {0, 7, 5, 0, 2, 0},
        {200, 300, 101, 6, 98, 7},
        {5, 6, 5, 0, 1, 0}, // a is a multiple of m
        {3, 4, 7, 5, 4, 3},
        {6, 6, 7, 1, 6, 3},
        {12345, 678, 1, 0, 0, 0},
    };
    for (const NamedProduct& f : modularproducts) {
        for (const Case& c : table) {
            LocalNum a(8), b(8), m(8);
            setint(a, c.a);
            setint(b, c.b);
            setint(m, c.m);
            EXPECT_EQ(f.f(a, b, m), c.result) << f.name << " " << c.a << " * " << c.b << " mod " << c.m;
            EXPECT_TRUE(holds(a, c.product)) << f.name << " " << c.a << " * " << c.b << " mod " << c.m;
            EXPECT_TRUE(holds(b, c.bafter));
            EXPECT_TRUE(holds(m, c.m));
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Mulmodul, ZeroModulusReportsTheDivisionAndGivesZero)
{
    for (const NamedProduct& f : modularproducts) {
        // The sink is made anew for each variant, so the messages of the first do not count
        // towards the second.
        RecordingSink sink;
        LocalNum a(8), b(8), m(8);
        setint(a, 12);
        setint(b, 34);
        EXPECT_EQ(f.f(a, b, m), 0);
        EXPECT_TRUE(holds(a, 0));
        // The message is expected twice per call, in keeping with two operands to be reduced by m.
        // Dropping or merging one of the reductions would change this count.
        const std::vector<RecordedMessage> expected(2, news("Division by 0 in lonumodulo_qqq"));
        EXPECT_EQ(sink.messages, expected) << f.name;
    }
}

TEST(Mulmodul, AgreesWithGmp)
{
    RecordingSink sink;
    for (const NamedProduct& f : modularproducts) {
        // The generator restarts from the same seed for each variant, so both see the same
        // sequence of operands and a failure in only one points at that variant.
        Operands rng(0x5eed0004);
        const auto edges = edgepatterns(4096);
        for (int i = 0; i < cases; ++i) {
            const mpz_class m = modulusof(rng, edges);
            const mpz_class a = operandof(rng, m, edges);
            const mpz_class b = operandof(rng, m, edges);
            Loaded l;
            setall(l, a, b, m, rng);
            const std::int32_t r = f.f(l.a, l.b, l.m);
            ASSERT_TRUE(holds(l.a, mod(a * b, m))) << f.name << show(" a", a) << show(" b", b) << show(" m", m);
            ASSERT_TRUE(holds(l.b, mod(b, m))) << f.name;
            ASSERT_TRUE(holds(l.m, m)) << f.name;
            // The count refers to the reduced operands: a multiplier longer than m is processed
            // only after its reduction, and an a that is a multiple of m gives 0.
            ASSERT_EQ(r, expectedbits(mod(a, m), mod(b, m))) << f.name << show(" a", a) << show(" b", b);
        }
        // Squaring in place: both operands are one record.
        for (int i = 0; i < cases / 10; ++i) {
            const mpz_class m = modulusof(rng, edges);
            const mpz_class a = operandof(rng, m, edges);
            LocalNum x(8), mm(8);
            load(x, a, rng);
            load(mm, m, rng);
            // The accumulator is also the multiplier here, so the product must not lose the
            // multiplier's bits while it builds the result. Only the square is checked, as no
            // separate b is left to compare.
            f.f(x, x, mm);
            ASSERT_TRUE(holds(x, mod(a * a, m))) << f.name << show(" a", a) << show(" m", m);
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Sqrmodul, GivesTheSquareAndTheFirstReductionsResult)
{
    RecordingSink sink;
    {
        LocalNum a(8), m(8);
        setint(a, 12);
        setint(m, 7);
        EXPECT_EQ(sqrmodul(a, m), 1); // 12 div 7 = 1: one subtraction
        EXPECT_TRUE(holds(a, 4));
        EXPECT_TRUE(holds(m, 7));
    }
    Operands rng(0x5eed0005);
    const auto edges = edgepatterns(4096);
    for (int i = 0; i < cases; ++i) {
        const mpz_class m = modulusof(rng, edges);
        const mpz_class a = operandof(rng, m, edges);
        LocalNum x(8), mm(8);
        load(x, a, rng);
        load(mm, m, rng);
        const int r = sqrmodul(x, mm);
        ASSERT_TRUE(holds(x, mod(a * a, m))) << show("a", a) << show(" m", m);
        ASSERT_TRUE(holds(mm, m));
        // The reduction counts its subtractions: the set bits of a div m.
        const mpz_class q = a / m;
        // The quotient's set bits give the count: a = 35, m = 7 has quotient 5, binary 101, and so
        // 2 subtractions. Two cases give 0 in spite of a non-zero quotient: a equal to m, and the
        // modulus 1.
        const int expected = (a <= m || m == 1) ? 0 : static_cast<int>(mpz_popcount(q.get_mpz_t()));
        ASSERT_EQ(r, expected) << show("a", a) << show(" m", m);
    }
    EXPECT_TRUE(sink.messages.empty());
}

namespace {

using Plain = std::function<std::int32_t(longnumber&, longnumber&)>;

struct NamedPlain {
    const char* name;
    Plain f;
};

const NamedPlain plainproducts[] = {
    {"mulnum", [](longnumber& a, longnumber& b) { return mulnum(a, b); }},
    {"mulnum_skip", [](longnumber& a, longnumber& b) { return mulnum_skip(a, b); }},
};

} // namespace

TEST(Mulnum, WorkedExamples)
{
    RecordingSink sink;
    struct Case {
        const char* a;
        const char* b;
        const char* product;
        // The result is the bit length of the multiplier b, which is 17 for 65536 and 8 for 0xFF.
        // It is 0 when either operand is 0 or when b is 1, although the product 12345 * 1 is still
        // delivered.
        std::int32_t result;
    };
    const Case table[] = {
        {"65536", "65536", "4294967296", 17},
        {"0", "12345", "0", 0},
        {"12345", "0", "0", 0},
        {"12345", "1", "12345", 0},
        {"0xFF", "0xFF", "0xFE01", 8},
        {"0xFFFFFFFF", "0xFFFFFFFF", "0xFFFFFFFE00000001", 32},
    };
    for (const NamedPlain& f : plainproducts) {
        for (const Case& c : table) {
            LocalNum a(8), b(8);
            gmpbridge::frommpz(a, fromstring(c.a));
            gmpbridge::frommpz(b, fromstring(c.b));
            EXPECT_EQ(f.f(a, b), c.result) << f.name << " " << c.a << " * " << c.b;
            EXPECT_TRUE(holds(a, fromstring(c.product))) << f.name << " " << c.a << " * " << c.b;
            // Without a modulus nothing is reduced, so b must come back unchanged, unlike in the
            // Mulmodul tests.
            EXPECT_TRUE(holds(b, fromstring(c.b)));
        }
        LocalNum a(8);
        setint(a, 65536);
        f.f(a, a); // squaring in place
        EXPECT_TRUE(holds(a, fromstring("4294967296"))) << f.name;
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Mulnum, AgreesWithGmp)
{
    RecordingSink sink;
    for (const NamedPlain& f : plainproducts) {
        Operands rng(0x5eed0006);
        const auto edges = edgepatterns(4096);
        for (int i = 0; i < cases; ++i) {
            const mpz_class a = valueof(rng, skewedbits(rng), edges);
            const mpz_class b = valueof(rng, skewedbits(rng), edges);
            LocalNum x(8), y(8);
            load(x, a, rng);
            load(y, b, rng);
            const std::int32_t r = f.f(x, y);
            ASSERT_TRUE(holds(x, a * b)) << f.name << show(" a", a) << show(" b", b);
            ASSERT_TRUE(holds(y, b)) << f.name;
            // The raw operands go into the expected count here, since there is no modulus to
            // shorten the multiplier first.
            ASSERT_EQ(r, expectedbits(a, b)) << f.name << show(" a", a) << show(" b", b);
        }
        for (const mpz_class& a : edges) {
            LocalNum x(8);
            load(x, a, rng);
            // The edge patterns are squared with both arguments being one record, which combines
            // long carry chains with an accumulator that overwrites its own multiplier.
            f.f(x, x);
            ASSERT_TRUE(holds(x, a * a)) << f.name << show(" a", a);
        }
    }
    EXPECT_TRUE(sink.messages.empty());
}

TEST(Arithtest, ReportsEachCheckInOrder)
{
    struct Case {
        std::uint32_t x, y;
        // The complete list of messages in the order they must arrive. Spaces and line breaks
        // differ from text to text, as in "hurra \n addition" and "hurra \nsubtraktion", and are
        // part of the comparison.
        std::vector<const char*> texts;
    };
    const Case table[] = {
        {7, 3,
         {"vergleich 1.arg größer 1", "hurra \n addition", "hurra \nsubtraktion", "hurra\n multiplikation",
          "hurra\n division"}},
        {3, 7,
         {"vergleich 1.arg größer -1", "hurra \n addition", "cannot do \n2 nd number larger",
          "sack und asche \nsubtraktion", "hurra\n multiplikation", "hurra\n division"}},
        {5, 5,
         {"vergleich 1.arg größer 0", "hurra \n addition", "hurra \nsubtraktion", "hurra\n multiplikation", "Caramba",
          "hurra\n division"}},
        {1000000, 999,
         {"vergleich 1.arg größer 1", "hurra \n addition", "hurra \nsubtraktion", "hurra\n multiplikation",
          "hurra\n division"}},
        // No host division by zero: the check can only fail.
        {5, 0,
         {"vergleich 1.arg größer 1", "hurra \n addition", "hurra \nsubtraktion", "hurra\n multiplikation",
          "div by 0 rejected", "sack und asche\n bei division"}},
    };
    for (const Case& c : table) {
        // A new sink for each pair keeps the lists apart. Comparing whole vectors catches a
        // missing, additional or reordered message as well as a wrong text.
        RecordingSink sink;
        LocalNum n(8);
        arithtest(n, c.x, c.y);
        std::vector<RecordedMessage> expected;
        for (const char* t : c.texts)
            expected.push_back(news(t));
        EXPECT_EQ(sink.messages, expected) << c.x << ", " << c.y;
    }
}
