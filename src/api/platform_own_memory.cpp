// Movable global memory for builds without Windows, with Win32's answers.
//
// A movable handle is not an address: it names a slot of a registry that
// holds the block, its size and its lock count, together with a generation
// number, so that a freed or made-up handle is recognised and answered with
// Win32's failure value instead of being followed. Movable handles always
// have the value 4 in their three lowest bits; a fixed block (GMEM_FIXED) is
// its own handle, as on Windows, and heap addresses are 8-byte aligned, so
// the two kinds never meet.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api/platform.h"
#include "api/platform_test_hooks.h"

namespace {

enum class Kind : uint8_t { Free, Movable, Fixed };

struct Slot {
    void* block;          // 0 for a discarded (zero-sized movable) block
    uint32_t size;
    uint32_t locks;
    uint16_t generation;  // 1..kGenerationLimit-1 while in use
    Kind kind;
};

constexpr uint32_t kHandleTag = 4;
constexpr uint32_t kSlotShift = 3;
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotLimit = 1u << kSlotBits;
constexpr uint32_t kGenerationShift = kSlotShift + kSlotBits;
constexpr uint32_t kGenerationLimit = 1u << (32 - kGenerationShift);
constexpr uint32_t kLargestBlock = 0x7FFFFFF0u;   // no 32-bit process gets more

struct Registry {
    std::mutex lock;
    Slot* slots = nullptr;
    uint32_t capacity = 0;
    uint32_t live = 0;
    uint32_t cursor = 0;   // next-fit: a freed slot is reused as late as possible
    int failAllocAfter = -1;
    int failLockAfter = -1;
    // The last large movable block freed, kept for the next request of the
    // same size: a read makes a working copy or class plane on every call, and
    // a block the system hands out afresh costs a page fault per page.
    void* spare = nullptr;
    uint32_t spareSize = 0;
};

constexpr uint32_t kSpareMin = 256u << 10;
constexpr uint32_t kSpareMax = 64u << 20;

constinit Registry registry;

uint32_t HandleValue(uint32_t index, uint16_t generation) {
    return (static_cast<uint32_t>(generation) << kGenerationShift) | (index << kSlotShift) | kHandleTag;
}

// The slot a handle names, or 0 for a handle that is 0, freed or unknown.
Slot* Find(HGLOBAL mem) {
    const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mem));
    if (value == 0) return nullptr;
    if ((value & 7u) == kHandleTag) {
        const uint32_t index = (value >> kSlotShift) & (kSlotLimit - 1);
        if (index >= registry.capacity) return nullptr;
        Slot& slot = registry.slots[index];
        if (slot.kind != Kind::Movable || HandleValue(index, slot.generation) != value) return nullptr;
        return &slot;
    }
    for (uint32_t i = 0; i < registry.capacity; ++i) {
        Slot& slot = registry.slots[i];
        if (slot.kind == Kind::Fixed && slot.block == mem) return &slot;
    }
    return nullptr;
}

// A free slot, growing the table when all are taken; its index in *index.
Slot* TakeSlot(uint32_t* index) {
    if (registry.live == registry.capacity) {
        if (registry.capacity == kSlotLimit) return nullptr;
        const uint32_t grown = registry.capacity == 0 ? 64 : registry.capacity * 2;
        Slot* slots = static_cast<Slot*>(std::realloc(registry.slots, grown * sizeof(Slot)));
        if (slots == nullptr) return nullptr;
        std::memset(slots + registry.capacity, 0, (grown - registry.capacity) * sizeof(Slot));
        registry.cursor = registry.capacity;
        registry.slots = slots;
        registry.capacity = grown;
    }
    for (uint32_t n = 0; n < registry.capacity; ++n) {
        const uint32_t i = (registry.cursor + n) % registry.capacity;
        if (registry.slots[i].kind == Kind::Free) {
            registry.cursor = (i + 1) % registry.capacity;
            *index = i;
            return &registry.slots[i];
        }
    }
    return nullptr;
}

void Release(Slot* slot) {
    if (slot->kind == Kind::Movable && slot->size >= kSpareMin && slot->size <= kSpareMax) {
        std::free(registry.spare);
        registry.spare = slot->block;
        registry.spareSize = slot->size;
    } else {
        std::free(slot->block);
    }
    slot->block = nullptr;
    slot->size = 0;
    slot->locks = 0;
    slot->kind = Kind::Free;
    --registry.live;
}

// Counts down a test hook; true when this call is the one to fail.
bool HookFires(int& counter) {
    if (counter < 0) return false;
    if (counter-- == 0) return true;
    return false;
}

// The spare block is given back when the library is unloaded.
__attribute__((destructor)) void ReleaseSpare() {
    std::free(registry.spare);
    registry.spare = nullptr;
    registry.spareSize = 0;
}

}  // namespace

extern "C" {

ZORV_PLATFORM_API HGLOBAL ZORV_WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires(registry.failAllocAfter)) return nullptr;
    if (bytes > kLargestBlock) return nullptr;
    const bool movable = (flags & GMEM_MOVEABLE) != 0;
    void* block = nullptr;
    // A zero-sized movable block is created discarded; a zero-sized fixed
    // block still needs an address of its own to be its handle.
    if (movable && bytes != 0 && bytes == registry.spareSize) {
        block = registry.spare;
        registry.spare = nullptr;
        registry.spareSize = 0;
        if (flags & GMEM_ZEROINIT) std::memset(block, 0, bytes);
    } else if (bytes != 0 || !movable) {
        const size_t allocated = bytes != 0 ? bytes : 1;
        block = (flags & GMEM_ZEROINIT) ? std::calloc(1, allocated) : std::malloc(allocated);
        if (block == nullptr) return nullptr;
    }
    uint32_t index = 0;
    Slot* slot = TakeSlot(&index);
    if (slot == nullptr) {
        std::free(block);
        return nullptr;
    }
    slot->block = block;
    slot->size = static_cast<uint32_t>(bytes);
    slot->locks = 0;
    slot->kind = movable ? Kind::Movable : Kind::Fixed;
    const uint32_t next = slot->generation + 1u;
    slot->generation = static_cast<uint16_t>(next < kGenerationLimit ? next : 1u);
    ++registry.live;
    if (!movable) return block;
    return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(HandleValue(index, slot->generation)));
}

ZORV_PLATFORM_API LPVOID ZORV_WINAPI GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (HookFires(registry.failLockAfter)) return nullptr;
    Slot* slot = Find(mem);
    if (slot == nullptr || slot->block == nullptr) return nullptr;
    // Fixed blocks keep a lock count of 0, as on Windows.
    if (slot->kind == Kind::Movable && slot->locks < 0xFFFFFFFFu) ++slot->locks;
    return slot->block;
}

ZORV_PLATFORM_API BOOL ZORV_WINAPI GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Slot* slot = Find(mem);
    if (slot == nullptr) return FALSE;
    if (slot->kind == Kind::Fixed) return TRUE;
    if (slot->locks == 0) return FALSE;   // not locked
    --slot->locks;
    return slot->locks != 0 ? TRUE : FALSE;
}

ZORV_PLATFORM_API HGLOBAL ZORV_WINAPI GlobalFree(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(registry.lock);
    if (mem == nullptr) return nullptr;
    Slot* slot = Find(mem);
    if (slot == nullptr) return mem;   // failure: the handle comes back
    Release(slot);
    return nullptr;
}

ZORV_PLATFORM_API UINT ZORV_WINAPI GlobalFlags(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Slot* slot = Find(mem);
    if (slot == nullptr) return GMEM_INVALID_HANDLE;
    if (slot->kind == Kind::Fixed) return 0;
    UINT flags = slot->locks < GMEM_LOCKCOUNT ? slot->locks : GMEM_LOCKCOUNT;
    if (slot->block == nullptr) flags |= GMEM_DISCARDED;
    return flags;
}

ZORV_PLATFORM_API SIZE_T ZORV_WINAPI GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(registry.lock);
    Slot* slot = Find(mem);
    if (slot == nullptr || slot->block == nullptr) return 0;
    return slot->size;
}

}  // extern "C"

namespace zorv::testing {

void FailAllocAfter(int n) {
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.failAllocAfter = n < 0 ? -1 : n;
}

void FailLockAfter(int n) {
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.failLockAfter = n < 0 ? -1 : n;
}

uint32_t LiveGlobalHandles() {
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.live;
}

}  // namespace zorv::testing
