// libFuzzer target: the state reader, fed any bytes a host might hand over.
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static FuzzHarness harness;

    harness.check ([&] (TavroProcessor& p)
                   { return p.restoreState (data, (int) size); });
    return 0;
}
