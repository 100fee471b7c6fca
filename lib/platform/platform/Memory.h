// Memory for the large lists of the readers: samples, file bytes and
// per-sample values, which run to hundreds of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/Platform.h"

// Allocates like std::allocator but leaves values made without an argument default-initialised:
// a list of bytes read from a file grows without a pass that zeroes memory the file overwrites at
// once.
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    DefaultInitAllocator() noexcept = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U))
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// As DefaultInitAllocator, for lists of samples: a list of samples grows without a pass that
// zeroes memory the data file or the fill values overwrite at once.
template <typename T>
struct UninitializedAllocator : DefaultInitAllocator<T> {
    UninitializedAllocator() noexcept = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {
    }
    // Sample lists run to hundreds of megabytes: they come from the platform's large-block memory.
    T* allocate(std::size_t n)
    {
        if (n > std::allocator_traits<std::allocator<T>>::max_size(*this)) throw std::bad_array_new_length();
        void* block = Platform::AllocateLarge(static_cast<std::uint64_t>(n) * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { Platform::FreeLarge(p); }
};

// As UninitializedAllocator, for lists that start as zeros and stay mostly so (flags and marks,
// one per sample): the memory comes zeroed from the system, so a list made with n values is
// zero without a pass that writes every page of it.
template <typename T>
struct ZeroedAllocator : UninitializedAllocator<T> {
    ZeroedAllocator() noexcept = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        void* block = Platform::AllocateZeroed(n, sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
};

// A list of zeros made without writing them (see ZeroedAllocator).
template <typename T>
using ZeroedList = std::vector<T, ZeroedAllocator<T>>;
