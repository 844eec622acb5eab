// A diagnostic modular power that runs every step twice, once with the
// modular arithmetic of numtheory/modular.h and once with the older
// arithmetic of longnumber/estimate.h, and reports where the two disagree.
//
// It never writes a file itself: the numbers of a disagreement go to the
// dumper its caller gives (files/numberfile.h gives one that writes them as
// number files). Every text goes through tr and shownews (caption "News:").
#pragma once

#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "longnumber/longnumber.h"

// Receives a number of a disagreement and the bare file name it belongs
// under: "faktor.bin", "falschergebnis.bin", "modul.bin".
using slidedumper = std::function<void(const wxString& name, longnumber& n)>;

// How often a step whose two results disagree is tried again before
// slidefac gives up.
constexpr int sliderepeats = 3;

// a := a^e mod m, for every modulus and exponent (the exponent is used as it
// is, never reduced), exactly as expmodul. True after an exponentiation;
// false when e is 0 (a := 1) or a is a multiple of m (a := 0).
//
// Each product step P := P * Q mod m is checked against C := C * D mod m by
// squeeze and modnum, each square Q := Q^2 mod m against D := quadmodul(D).
// - Products that differ: "error found", and the product is formed again.
// - Squares that differ: the report "<SA>" "<-letzter sfac in hex \n" "<Q>"
//   "<- _q slidefac \n" "<D>" "<- old slidefac \n" "<m>" "<- Modul in hex"
//   (hexadecimal texts; SA the square before this step), after the dumper
//   has got SA as "faktor.bin", Q as "falschergebnis.bin" and m as
//   "modul.bin"; and the square is formed again.
// A step is tried again at most sliderepeats times, and its message and
// dumps come only the first time: a disagreement that persists ends the
// power with false and a as it was given. e and m keep their values.
bool slidefac(longnumber& a, longnumber& e, longnumber& m, const slidedumper& dump);

// Test seam: called with the older path's result of every step, which it may
// change to make the two paths disagree. `bit` is the exponent bit of the
// step, `attempt` counts its tries from 0.
enum class slidestep { product, square };
using slidefaulthook = std::function<void(slidestep step, std::int32_t bit, int attempt, longnumber& old)>;

// Installs `hook` (an empty one removes it) and gives back the previous one.
slidefaulthook setslidefaulthook(slidefaulthook hook);

class ScopedSlideFault {
public:
    explicit ScopedSlideFault(slidefaulthook hook) : previous_(setslidefaulthook(std::move(hook))) {}
    ~ScopedSlideFault() { setslidefaulthook(std::move(previous_)); }
    ScopedSlideFault(const ScopedSlideFault&) = delete;
    ScopedSlideFault& operator=(const ScopedSlideFault&) = delete;

private:
    slidefaulthook previous_;
};
