// The "_rsa" reader: the input is a hybrid file, deciphered with the small
// fuzz key (through its primes, or modulo n for inputs of odd length).
// Second reading: the key header read here by the format's rule; a file
// whose header is not "rsa:" + k + ":" with k from 1 to the modulus length
// + 1, followed by k bytes and a whole body block, must be refused. A file
// refused leaves nothing in the folder and shows its one message; the
// hybrid file is never changed.
// fuzz-options: -max_len=800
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Records& keys = fuzz::records();
    rsakey& key = size % 2 ? *keys.pair : *keys.primes;
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string input = dir.file("data_rsa");
    fuzz::writefile(input, data, size);

    const std::size_t limit = recount(keys.n, true) + 1;
    fuzz::KeyHeader header;
    const bool hasblock = fuzz::readkeyheader(data, size, limit, header) &&
                          size - header.end >= header.k + 2 * fuzz::halfblock;

    fuzz::Messages messages;
    fuzz::PathBuffer path(input);
    CipherOutcome outcome;
    const bool ok = deciphrsa(path.text, key, -fuzz::rounds, fuzz::mixpasses, fuzz::halfblock, {}, &outcome);

    std::vector<std::uint8_t> back;
    fuzz::check(fuzz::readfile(input, back) && back == std::vector<std::uint8_t>(data, data + size),
                "the hybrid file changed");
    fuzz::check(std::string(path.text) == dir.file("data_p"), "the output name is not FILE_p");
    if (!ok) {
        fuzz::check(dir.names().size() == 1, "a refused file left something behind");
        fuzz::check(messages.texts == std::vector<std::string>{"Could not decipher file"},
                    "a refusal without its one message");
    } else {
        fuzz::check(hasblock, "a file without a sound key header and a body block was accepted");
        fuzz::check(!outcome.damaged, "a damaged file was accepted");
        fuzz::check(fuzz::exists(dir.file("data_p")), "accepted, but no output");
        fuzz::check(messages.texts.empty(), "messages on a success");
    }
    dir.clear();
    return 0;
}
