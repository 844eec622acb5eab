// fuzz-options: -max_len=1200
// fromhex on any text: the value of the hexadecimal digits at its end as GMP
// reads them, the messages and results of its refusals, and the round trip
// through tohex.
#include "fuzz/textreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runtextreader(data, size, 16);
    return 0;
}
