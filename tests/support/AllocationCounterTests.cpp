// The allocation counter itself, in every program that counts with it: it must see the
// allocations of this thread, whichever way they are made.
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST (AllocationCounter, SeesAllocationsOnThisThread)
{
    // Through volatile pointers, so the compiler cannot elide the pairs.
    static int* volatile object = nullptr;
    static void* volatile raw = nullptr;

    allocation_counter::Scope scope;
    object = new int (3);
    delete object;
    raw = std::malloc (16);
    std::free (raw);
    std::vector<double> grown;
    grown.resize (100);
    EXPECT_EQ (scope.allocations(), 3u);
}
