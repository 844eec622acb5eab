// The RSA key record: construction, copy, release, the block-size rule and
// the two self-checks; and the program's two global records.
#include "publickey/rsakey.h"

#include <optional>
#include <string.h>

#include "longnumber/estimate.h"
#include "numtheory/expmod.h"
#include "publickey/privatepower.h"
#include "report/messages.h"

namespace {

// Every constructor creates the six numbers before it does anything else.
void createnumbers(rsakey& key)
{
    for (longnumber* n : {&key.e, &key.n, &key.d, &key.p, &key.q, &key.reservednum})
        initnum(*n, 8);
}

// The state of a key pair whose numbers are all in place.
std::int8_t checkedstate(rsakey& key, bool fromprimes)
{
    if (fromprimes && verifykey_crt(key))
        return 3;
    return verifykey(key) ? 2 : 0;
}

// The test number raised to e and then to d by `power`, compared with itself.
template <typename Power>
bool selfcheck(Power power)
{
    LocalNum value(8), saved(8);
    setint(value, keytestnumber);
    copynum(saved, value);
    power(value);
    return comparenum(value, saved) == 0;
}

} // namespace

rsakey::rsakey()
{
    createnumbers(*this);
    id = tr(wxS("default"));
    name = tr(wxS("Jon Doe"));
    state = 0;
    blosiz = 0;
    setint(e, 0);
    setint(d, 0);
    setint(n, 0);
}

rsakey::rsakey(const wxString& id_, const wxString& name_, std::uint32_t blosiz_, const longnumber& e_,
               const longnumber& n_)
{
    createnumbers(*this);
    id = id_;
    name = name_;
    state = 1;
    blosiz = blosiz_;
    copynum(e, e_);
    copynum(n, n_);
    setint(d, 0);
}

rsakey::rsakey(const wxString& id_, const wxString& name_, std::uint32_t blosiz_, const longnumber& e_,
               const longnumber& n_, const longnumber& d_)
{
    createnumbers(*this);
    id = id_;
    name = name_;
    blosiz = blosiz_;
    copynum(e, e_);
    copynum(n, n_);
    copynum(d, d_);
    if (blosiz == 0)
        blosiz = checkblosiz(*this);
    state = checkedstate(*this, false);
}

rsakey::rsakey(const wxString& id_, const wxString& name_, std::uint32_t blosiz_, const longnumber& e_,
               const longnumber& p_, const longnumber& q_, const longnumber& d_)
{
    createnumbers(*this);
    id = id_;
    name = name_;
    blosiz = blosiz_;
    copynum(e, e_);
    copynum(n, p_);
    copynum(p, p_);
    copynum(q, q_);
    squeeze(n, q); // q holds the same value as q_, and squeeze wants a record it may recount
    recount(n, false);
    copynum(d, d_);
    if (blosiz == 0)
        blosiz = checkblosiz(*this);
    state = checkedstate(*this, true);
}

rsakey::~rsakey()
{
    // Texts first, then the numbers in reverse order of declaration.
    wxString().swap(reservedtext);
    wxString().swap(name);
    wxString().swap(id);
    // The private numbers are overwritten before their storage goes back
    // to the heap.
    for (longnumber* num : {&q, &p, &d})
        if (num->digits)
            explicit_bzero(num->digits, num->size);
    // What the private power kept of these numbers on this thread goes too
    // (threads that worked for the key end with their own copies wiped).
    forgetprivatepower();
    for (longnumber* num : {&reservednum, &q, &p, &d, &n, &e})
        freenum(*num);
}

bool copykey(rsakey& dst, const rsakey& src)
{
    if (&dst == &src)
        return true;
    dst.id = src.id;
    dst.name = src.name;
    dst.blosiz = src.blosiz;
    dst.state = src.state;
    copynum(dst.e, src.e);
    copynum(dst.n, src.n);
    copynum(dst.p, src.p);
    copynum(dst.q, src.q);
    return copynum(dst.d, src.d);
}

std::uint32_t checkblosiz(rsakey& key)
{
    const std::uint32_t used = recount(key.n, true);
    const std::uint32_t limit = used >= 1 && used <= 65536 ? used - 1 : 0xFFFFu;
    if (key.blosiz > limit) {
        shownews(tr(wxS("blosiz was defective \n and had to be resized!")));
        key.blosiz = limit;
    }
    return limit;
}

bool verifykey(rsakey& key)
{
    return selfcheck([&key](longnumber& x) {
        expmodul(x, key.e, key.n);
        privatepower(x, key.d, key.n); // the value of expmodul, in constant time
    });
}

bool verifykey_crt(rsakey& key)
{
    return selfcheck([&key](longnumber& x) {
        expmodul_crt(x, key.e, key.p, key.q);
        privatepower_crt(x, key.d, key.p, key.q); // the value of expmodul_crt, in constant time
    });
}

// ---- the two global records ----

namespace {

// Empty until created: an empty optional needs no construction of its own,
// so the records come to life exactly when the program says so.
std::optional<rsakey> globalkeys[2];

} // namespace

void createglobalkeys()
{
    if (globalkeys[0] || globalkeys[1])
        return;
    globalkeys[0].emplace();
    globalkeys[1].emplace();
}

void releaseglobalkeys()
{
    globalkeys[1].reset();
    globalkeys[0].reset();
}

rsakey* globalkey(int which)
{
    if (which < 0 || which > 1 || !globalkeys[which])
        return nullptr;
    return &*globalkeys[which];
}
