#ifndef HUGEPAGEALLOCATOR_H
#define HUGEPAGEALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

// An allocator for the large arrays that the scoring kernels read at random
// places: blocks of 2 MB and more are aligned to 2 MB and offered to the kernel
// for transparent huge pages. Candidates come from anywhere in a source region
// of tens of megabytes, so with 4 KB pages nearly every read of a camera-size
// photo's source misses the TLB as well as the caches; with 2 MB pages the
// translations of a whole region fit the TLB. Where the system gives no huge
// pages the memory is the same, only slower.
template<class T>
class HugePageAllocator
{
public:
    using value_type = T;

    static constexpr std::size_t HugePage = std::size_t(2) << 20;

    HugePageAllocator() = default;
    template<class U>
    HugePageAllocator(const HugePageAllocator<U> &)
    {
    }

    T *allocate(std::size_t n)
    {
        if (n > std::size_t(-1) / sizeof(T) - HugePage)
            throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < HugePage)
            return static_cast<T *>(::operator new(bytes));
        // aligned_alloc wants a multiple of the alignment.
        const std::size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        void *p = std::aligned_alloc(HugePage, rounded);
        if (!p)
            throw std::bad_alloc();
        // Before the first write: the pages are then faulted in huge.
        madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T *>(p);
    }

    void deallocate(T *p, std::size_t n)
    {
        if (n * sizeof(T) < HugePage)
            ::operator delete(p);
        else
            std::free(p);
    }

    template<class U>
    bool operator==(const HugePageAllocator<U> &) const
    {
        return true;
    }
};

#endif
