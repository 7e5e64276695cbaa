#pragma once

#include <cstddef>

/** Counts heap allocations made on the calling thread while a scope is open. The counter
    replaces operator new and the malloc family for the whole test program, and a plug-in it loads, (under
    AddressSanitizer it listens to the sanitizer's allocation hook instead). */
namespace allocation_counter
{
class Scope
{
public:
    Scope() noexcept;
    ~Scope();

    /** Allocations made on this thread since the scope opened. */
    std::size_t allocations() const noexcept;

private:
    std::size_t start;
};
} // namespace allocation_counter
