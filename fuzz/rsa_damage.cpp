// The "_rsa" reader past the key and the body header: the input gives the
// plain data of a file (after four bytes that choose a damage), which is
// enciphered for the small fuzz key as the product does it and then damaged:
// one byte changed, bytes cut off at the end, or bytes added at the end.
// Oracle: a file that is deciphered gives exactly the data (so an undamaged
// file always does); one that is refused leaves nothing behind. A changed
// byte in the key or the body, a file cut short or one with bytes added (its
// tag tells) is always refused; only a key header that still reads the same
// (other white space, a plus sign) may be deciphered.
// fuzz-options: -max_len=300
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/hybridfile.h"
#include "fuzz/fuzzsupport.h"
#include "longnumber/seed.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::records();
    fuzz::check(loadseed(), "no seed number");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return -1;
    const unsigned kind = data[0] % 4; // 0: none, 1: change a byte, 2: cut, 3: add
    const std::uint8_t change = data[1];
    const unsigned where = data[2] | data[3] << 8;
    const std::vector<std::uint8_t> plain(data + 4, data + size);
    fuzz::Records& keys = fuzz::records();

    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string source = dir.file("data");
    fuzz::writefile(source, plain.data(), plain.size());
    fuzz::Messages messages;
    fuzz::PathBuffer path(source);
    // A key of its own for every file: the seed changes with each, so the
    // runs are not alike even for the same input.
    fuzz::check(ciphrsa(path.text, *keys.primes, fuzz::rounds, fuzz::mixpasses, fuzz::halfblock), "ciphrsa failed");
    unlink(source.c_str());
    const std::string hybrid = source + "_rsa";
    const std::string output = dir.file("data_p");
    std::vector<std::uint8_t> file;
    fuzz::check(fuzz::readfile(hybrid, file) && !file.empty(), "ciphrsa wrote nothing");
    const std::size_t limit = recount(keys.n, true) + 1;
    fuzz::KeyHeader header;
    fuzz::check(fuzz::readkeyheader(file.data(), file.size(), limit, header), "no key header");

    bool refused = false; // the damage must be found
    if (kind == 1 && change != 0) {
        const std::size_t at = where % file.size();
        file[at] ^= change;
        // A header that still reads the same ("rsa:+17 :" for "rsa: 17 :").
        fuzz::KeyHeader now;
        refused = !(at < header.end && fuzz::readkeyheader(file.data(), file.size(), limit, now) &&
                    now.k == header.k && now.end == header.end);
    } else if (kind == 2) {
        file.resize(where % file.size());
        refused = true;
    } else if (kind == 3) {
        file.insert(file.end(), 1 + where % 300, change);
        refused = true;
    }
    fuzz::writefile(hybrid, file.data(), file.size());

    fuzz::PathBuffer back(hybrid);
    CipherOutcome outcome;
    rsakey& key = where % 2 ? *keys.pair : *keys.primes;
    const bool ok = deciphrsa(back.text, key, -fuzz::rounds, fuzz::mixpasses, fuzz::halfblock, {}, &outcome);
    std::vector<std::uint8_t> out;
    if (ok) {
        fuzz::check(!refused, "a damaged hybrid file was deciphered");
        fuzz::check(outcome.tagged && !outcome.damaged, "the product's hybrid file carries no sound tag");
        fuzz::check(fuzz::readfile(output, out) && out == plain, "the file did not come back as it was");
        fuzz::check(messages.texts.empty(), "messages on a success");
    } else {
        fuzz::check(refused, "a sound hybrid file was refused");
        fuzz::check(!fuzz::exists(output), "a refused hybrid file left an output");
        fuzz::check(messages.texts == std::vector<std::string>{"Could not decipher file"},
                    "a refusal without its one message");
    }
    dir.clear();
    return 0;
}
