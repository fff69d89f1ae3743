// 32-bit console addresses and function words.
//
// Console memory is mapped at the console's own addresses (scratchpad 0x1F800000, main RAM
// 0x80000000, port data 0x80400000) and the program is linked without PIE, so our code and
// static data lie below 4 GB too. A 32-bit word in a console record may therefore hold the
// address of console memory, of one of our functions or of our static data, and nothing else:
// never the heap, a thread's stack or a shared library. Debug builds check every conversion.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// Called by the debug check when a pointer does not fit a 32-bit console word. Prints the
// offending pointer and aborts: such a word would silently point somewhere else.
[[noreturn]] void ConsolePtr_ReportBadAddress(const void* pointer, const char* what);

inline uint32_t ConsoleAddressOf(const void* pointer)
{
    const auto value = reinterpret_cast<uintptr_t>(pointer);
#ifndef NDEBUG
    if (value > UINT32_MAX)
        ConsolePtr_ReportBadAddress(pointer, "data");
#endif
    return static_cast<uint32_t>(value);
}

template <typename T> inline T* HostPointerOf(uint32_t address)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// A pointer stored as a 32-bit console address, for records whose layout the data or the
// console fixes. Converts to and from T* like a plain pointer.
template <typename T> struct ConsolePtr {
    uint32_t address = 0;

    ConsolePtr() = default;
    ConsolePtr(T* pointer) : address(ConsoleAddressOf(pointer)) {}
    static ConsolePtr FromAddress(uint32_t address)
    {
        ConsolePtr p;
        p.address = address;
        return p;
    }

    T* get() const { return HostPointerOf<T>(address); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return address != 0; }
    ConsolePtr& operator=(T* pointer)
    {
        address = ConsoleAddressOf(pointer);
        return *this;
    }
};
static_assert(sizeof(ConsolePtr<int>) == 4);
static_assert(std::is_trivially_copyable_v<ConsolePtr<int>>);

// Functions in module heads and function tables of console records are 32-bit words.
template <typename F> inline uint32_t FunctionWordOf(F* function)
{
    static_assert(std::is_function_v<F>, "FunctionWordOf takes a function");
    const auto value = reinterpret_cast<uintptr_t>(function);
#ifndef NDEBUG
    if (value > UINT32_MAX)
        ConsolePtr_ReportBadAddress(reinterpret_cast<const void*>(value), "function");
#endif
    return static_cast<uint32_t>(value);
}

template <typename F> inline F* FunctionFromWord(uint32_t word)
{
    static_assert(std::is_function_v<F>, "FunctionFromWord gives a function");
    return reinterpret_cast<F*>(static_cast<uintptr_t>(word));
}
