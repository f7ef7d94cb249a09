#ifndef SHAREDACCESS_H
#define SHAREDACCESS_H

#include <atomic>

// Reads and writes of the target's buffers during the visits. A visit scored
// ahead on a second thread reads them while the calling thread writes the
// previous visit's choice; it then finds out whether it read anything that
// changed and is redone if so. Relaxed atomic accesses make those overlapping
// reads well defined; on x86-64 they are plain loads and stores.
namespace SharedAccess {

template<class T>
T read(const T &value)
{
    return std::atomic_ref<T>(const_cast<T &>(value)).load(std::memory_order_relaxed);
}

template<class T>
void write(T &value, T newValue)
{
    std::atomic_ref<T>(value).store(newValue, std::memory_order_relaxed);
}

} // namespace SharedAccess

#endif
