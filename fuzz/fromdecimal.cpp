// fuzz-options: -max_len=600
// fromdecimal on any text: the value of the digits at its end as GMP reads
// them, the messages and results of its refusals, and the round trip through
// todecimal.
#include "fuzz/textreader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::runtextreader(data, size, 10);
    return 0;
}
