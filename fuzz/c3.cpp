// The "_c3" reader: the input is an enciphered file, deciphered under a fixed
// passphrase. Second reading: block 0 deciphered here and its header read by
// the format's rule decide whether the file may be accepted. A file refused
// leaves nothing in the folder; a file accepted gives exactly the length its
// header names, and holds no bytes after its blocks when it is tagged; a
// file without an integrity tag whose header and length are sound is always
// accepted.
// fuzz-options: -max_len=800
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/feistel.h"
#include "cipher/keyedmix.h"
#include "files/cipherfile.h"
#include "fuzz/fuzzsupport.h"

namespace {

// The length in a deciphered block 0: "si3:", white space, an optional '+',
// digits, and a byte after them inside the block. -1 when there is none.
std::int64_t headerof(const std::uint8_t* p, std::size_t size)
{
    if (size < 4 || std::memcmp(p, "si3:", 4) != 0)
        return -1;
    std::size_t i = 4;
    while (i < size && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r')))
        ++i;
    if (i < size && p[i] == '+')
        ++i;
    const std::size_t first = i;
    std::int64_t value = 0;
    for (; i < size && p[i] >= '0' && p[i] <= '9'; ++i) {
        if (value > (INT64_MAX / 4) / 10)
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    if (i == first || i == size || value > INT64_MAX / 4)
        return -1;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setcipherthreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::Folder& dir = fuzz::folder();
    dir.clear();
    const std::string input = dir.file("data_c3");
    const std::string output = dir.file("data");
    fuzz::writefile(input, data, size);

    // The second reading of block 0.
    constexpr std::size_t bsize = 2 * fuzz::halfblock;
    std::uint8_t c0[bsize], p0[bsize];
    std::memset(c0, 0xFF, bsize);
    std::memcpy(c0, data, std::min(size, bsize));
    static const OwnedBytes roundkey = bytmixmalloc(fuzz::keylen, fuzz::key(), 6, fuzz::halfblock);
    fuzz::check(roundkey != nullptr, "no round key");
    dofeistel(static_cast<std::int32_t>(bsize), fuzz::keylen, c0, p0, fuzz::key(), -fuzz::rounds, fuzz::mixpasses,
              fuzz::halfblock, roundkey.get());
    const std::int64_t length = headerof(p0, bsize);
    const auto b = static_cast<std::int64_t>(bsize);
    const std::int64_t blocks = length < 0 ? 0 : (length + 50 + b - 1) / b;
    const bool whole = length >= 0 && size >= bsize && static_cast<std::int64_t>(size) >= blocks * b;

    fuzz::Messages messages;
    fuzz::PathBuffer path(input);
    CipherOutcome outcome;
    const bool ok = deciphfile(path.text, fuzz::key(), fuzz::keylen, fuzz::rounds, fuzz::mixpasses, fuzz::halfblock,
                               1, {}, &outcome);

    std::vector<std::uint8_t> back;
    fuzz::check(fuzz::readfile(input, back) && back == std::vector<std::uint8_t>(data, data + size),
                "the enciphered file changed");
    if (!ok) {
        fuzz::check(dir.names().size() == 1, "a refused file left something behind");
        fuzz::check(!whole || outcome.tagged, "a sound untagged file was refused");
        fuzz::check(messages.texts == std::vector<std::string>{"Could not decipher file"},
                    "a refusal without its one message");
    } else {
        fuzz::check(whole, "a file the header does not allow was accepted");
        fuzz::check(!outcome.damaged, "a damaged file was accepted");
        fuzz::check(outcome.extra == static_cast<std::int64_t>(size) - blocks * b,
                    "the bytes after the last block miscounted");
        fuzz::check(!outcome.tagged || outcome.extra == 0, "a tagged file with bytes after its blocks was accepted");
        fuzz::check(std::string(path.text) == output, "the output name is not the input's less three bytes");
        fuzz::check(fuzz::readfile(output, back), "accepted, but no output");
        fuzz::check(static_cast<std::int64_t>(back.size()) == length, "the output is not as long as the header says");
        fuzz::check(messages.texts.empty(), "messages on a success");
    }
    dir.clear();
    return 0;
}
