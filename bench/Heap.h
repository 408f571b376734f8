#pragma once

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

namespace bench
{
// Heap bytes in use (glibc's count, which does not depend on whether freed
// memory of earlier benchmarks is reused); 0 where it is not known.
inline double heapInUse()
{
   #if defined (__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
   #else
    return 0.0;
   #endif
}
} // namespace bench
