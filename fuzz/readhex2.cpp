// readhex2 on any stream (through fmemopen), the first input byte choosing
// maxlen (-8 to 247). Second reading: the words of the stream split here by
// the same rule give the bytes stored, their count and order, and where the
// stream is left; bytes beyond the count are never touched.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "publickey/keyexport.h"

namespace {

int hexdigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return -1;
    const int maxlen = static_cast<int>(data[0]) - 8;
    const std::uint8_t* text = data + 1;
    const std::size_t length = size - 1;

    // The reference: words from the front, until maxlen bytes, the end, or a
    // word whose first two characters are not both hexadecimal digits.
    std::vector<std::uint8_t> expected;
    std::size_t pos = 0;
    while (maxlen > 0 && static_cast<int>(expected.size()) < maxlen) {
        while (pos < length && fuzz::white(text[pos]))
            ++pos;
        if (pos == length)
            break;
        const std::size_t word = pos;
        while (pos < length && !fuzz::white(text[pos]))
            ++pos;
        const int high = hexdigit(text[word]);
        const int low = pos - word >= 2 ? hexdigit(text[word + 1]) : -1;
        if (high < 0 || low < 0)
            break;
        expected.insert(expected.begin(), static_cast<std::uint8_t>(16 * high + low));
    }
    if (maxlen <= 0)
        pos = 0;

    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(text), length, "r");
    fuzz::check(f != nullptr, "fmemopen failed");
    constexpr std::uint8_t canary = 0xA5;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(maxlen, 0)) + 16, canary);
    fuzz::Messages messages;
    const int count = readhex2(f, bytes.data(), maxlen);
    const long at = std::ftell(f);
    std::fclose(f);

    fuzz::check(count == static_cast<int>(expected.size()), "not the count of the words");
    fuzz::check(std::equal(expected.begin(), expected.end(), bytes.begin()), "not the bytes of the words, last first");
    for (std::size_t i = expected.size(); i < bytes.size(); ++i)
        fuzz::check(bytes[i] == canary, "a byte beyond the count was touched");
    fuzz::check(at == static_cast<long>(pos), "the stream is not left after the last word read");
    fuzz::check(messages.texts.empty(), "readhex2 showed a message");
    return 0;
}
