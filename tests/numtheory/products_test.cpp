// The limb products leave the records exactly as the shift-and-add products
// did: value, storage size, used, top and counted of both operands, and the
// same result. The shift-and-add loop is kept here as the reference.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "longnumber/bytearith.h"
#include "longnumber/longnumber.h"
#include "numtheory/modular.h"
#include "support/gmp_bridge.h"
#include "support/recording_sink.h"

using gmpbridge::frommpz;
using gmpbridge::Operands;

namespace {

// The former product: a copy of a doubled once per bit of b and added for
// every set bit, reduced by one conditional subtraction when m is given; a
// takes over the accumulator (room bytes).
std::int32_t shiftandadd(longnumber& a, longnumber& b, longnumber* m)
{
    if (m) {
        lonumodulo_qqq(a, *m);
        if (&b != &a)
            lonumodulo_qqq(b, *m);
    }
    recount(a, false);
    recount(b, false);
    if (a.used == 0 || b.used == 0) {
        zeronum(a);
        return 0;
    }
    if (b.top == 0)
        return 0;
    const std::uint32_t room = m ? recount(*m, false) + 8 : a.used + b.used + 8;
    LocalNum acc(room);
    LocalNum p(room);
    std::memcpy(p->digits, a.digits, a.used); // the value only, in p's own storage
    p->counted = 0;
    recount(p, false);
    const std::int32_t t = b.top;
    for (std::int32_t i = 0; i <= t; ++i) {
        if (getbit(b, static_cast<std::uint32_t>(i))) {
            addwords(acc, p, 0); // acc as the accumulator, whichever is larger
            if (m)
                cheapmod(acc, *m);
        }
        twice(p);
        if (m)
            cheapmod(p, *m);
    }
    acc->counted = 0;
    recount(acc, false);
    std::swap(a, acc.get());
    return t + 1;
}

::testing::AssertionResult samerecord(const longnumber& got, const longnumber& want, bool withsize = true)
{
    if (gmpbridge::tompz(got) != gmpbridge::tompz(want) || (withsize && got.size != want.size) || got.used != want.used ||
        got.top != want.top || got.counted != want.counted)
        return ::testing::AssertionFailure()
               << "size " << got.size << "/" << want.size << " used " << got.used << "/" << want.used << " top "
               << got.top << "/" << want.top << " counted " << int(got.counted) << "/" << int(want.counted);
    return ::testing::AssertionSuccess();
}

mpz_class operand(Operands& ops, const std::vector<mpz_class>& edges)
{
    if (ops.below(5) == 0)
        return edges[ops.below(static_cast<unsigned>(edges.size()))];
    return ops.upto(ops.below(4) == 0 ? 1024 : 200);
}

} // namespace

TEST(Products, LeaveTheRecordsAsTheShiftAndAddLoopDid)
{
    RecordingSink sink;
    Operands ops(0x11b5);
    const auto edges = gmpbridge::edgepatterns(1024);
    for (int k = 0; k < 2000; ++k) {
        const mpz_class a = operand(ops, edges);
        const mpz_class b = operand(ops, edges);
        mpz_class m = operand(ops, edges);
        if (m == 0)
            m = 1 + ops.below(1000);
        const std::uint32_t extra = ops.below(10);
        const int form = k % 4;
        const bool modular = form >= 2;
        LocalNum x, y, mm, rx, ry, rm;
        frommpz(x, a, extra);
        frommpz(y, b, extra / 2);
        frommpz(mm, m, ops.below(5));
        frommpz(rx, a, extra);
        frommpz(ry, b, extra / 2);
        frommpz(rm, m, mm->size - gmpbridge::bytesof(m).size());
        const std::int32_t want = shiftandadd(rx, ry, modular ? &rm.get() : nullptr);
        std::int32_t got = 0;
        switch (form) {
        case 0: got = mulnum(x, y); break;
        case 1: got = mulnum_skip(x, y); break;
        case 2: got = mulmodul(x, y, mm); break;
        default: got = mulmodul_skip(x, y, mm); break;
        }
        ASSERT_EQ(got, want) << k;
        ASSERT_TRUE(samerecord(x, rx)) << k << " form " << form;
        ASSERT_TRUE(samerecord(y, ry)) << k << " form " << form;
        // The modulus keeps its value and bookkeeping; its storage is no longer
        // widened by the word loop of the conditional subtractions.
        ASSERT_TRUE(samerecord(mm, rm, false)) << k << " form " << form;
    }
    EXPECT_TRUE(sink.messages.empty());
}
