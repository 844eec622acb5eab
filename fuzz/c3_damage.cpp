// The "_c3" reader past its header: the input gives the plain data of a file
// (after four bytes that choose a damage), which is enciphered under a fixed
// passphrase as the product does it and then damaged: one byte changed,
// bytes cut off at the end, or bytes added at the end. Oracle: an undamaged
// file deciphers to the data exactly; a file with a changed byte, cut short
// or with bytes added (its tag tells) is refused with nothing written.
// fuzz-options: -max_len=300
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/cipherfile.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setcipherthreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return -1; // not kept in the corpus
    const unsigned kind = data[0] % 4;       // 0: none, 1: change a byte, 2: cut, 3: add
    const std::uint8_t change = data[1];     // XORed into the chosen byte
    const unsigned where = data[2] | data[3] << 8;
    const std::vector<std::uint8_t> plain(data + 4, data + size);

    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string source = dir.file("data");
    fuzz::writefile(source, plain.data(), plain.size());
    fuzz::Messages messages;
    fuzz::PathBuffer path(source);
    fuzz::check(ciphfile(path.text, fuzz::key(), fuzz::keylen, fuzz::rounds, fuzz::mixpasses, fuzz::halfblock, 1),
                "ciphfile failed");
    unlink(source.c_str());
    const std::string enciphered = source + "_c3";
    std::vector<std::uint8_t> file;
    fuzz::check(fuzz::readfile(enciphered, file) && !file.empty() && file.size() % 130 == 0,
                "ciphfile wrote no whole blocks");

    bool damaged = false;
    if (kind == 1 && change != 0) {
        file[where % file.size()] ^= change;
        damaged = true;
    } else if (kind == 2) {
        file.resize(where % file.size()); // at least one byte less
        damaged = true;
    } else if (kind == 3) {
        file.insert(file.end(), 1 + where % 300, change);
        damaged = true;
    }
    fuzz::writefile(enciphered, file.data(), file.size());

    fuzz::PathBuffer back(enciphered);
    CipherOutcome outcome;
    const bool ok = deciphfile(back.text, fuzz::key(), fuzz::keylen, fuzz::rounds, fuzz::mixpasses, fuzz::halfblock,
                               1, {}, &outcome);
    std::vector<std::uint8_t> out;
    if (damaged) {
        fuzz::check(!ok, "a damaged file was deciphered");
        fuzz::check(!fuzz::exists(source), "a damaged file left an output");
        fuzz::check(messages.texts == std::vector<std::string>{"Could not decipher file"},
                    "a damaged file refused without its one message");
    } else {
        fuzz::check(ok, "a sound file was refused");
        fuzz::check(outcome.tagged && !outcome.damaged, "the product's file carries no sound tag");
        fuzz::check(fuzz::readfile(source, out) && out == plain, "the file did not come back as it was");
        fuzz::check(messages.texts.empty(), "messages on a success");
    }
    dir.clear();
    return 0;
}
