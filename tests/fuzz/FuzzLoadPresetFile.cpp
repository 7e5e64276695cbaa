// libFuzzer target: the preset file reader, fed any file a user might pick.
#include "FuzzHarness.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static FuzzHarness harness;
    static const FuzzFile target (".tavro");
    target.write (data, size);

    harness.check ([&] (TavroProcessor& p)
                   { return p.loadPresetFile (target.file); });
    return 0;
}
