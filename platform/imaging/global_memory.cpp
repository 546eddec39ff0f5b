/*
 * Implements memory handles as heap objects around a byte vector, and a reference-counted stream
 * that works directly on such a block. The stream keeps only a position of its own; the bytes, the
 * flags and the lock count belong to the block, so locking the handle also decides whether the
 * stream may resize it. Write and SetSize go through Grow, the one place where a stream changes
 * the block's size. Who frees the block is settled when the stream is created.
 */
#include "platform/imaging/global_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

struct GlobalBlock {
    std::vector<uint8_t> bytes;
    UINT flags = 0;
    int locks = 0;
};

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto* block = new (std::nothrow) GlobalBlock;
    if (!block) {
        return nullptr;
    }
    try {
        // Zeroed either way: a block never shows bytes nobody wrote.
        block->bytes.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        delete block;
        return nullptr;
    }
    block->flags = flags;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    // An empty block yields null and counts no lock, so no GlobalUnlock is owed for it.
    if (!block || block->bytes.empty()) {
        return nullptr;
    }
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL block) {
    // FALSE can mean that there was no lock to take back, or, from the return below, that the last
    // one has just gone.
    if (!block || block->locks == 0) {
        return FALSE;
    }
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    // Deleting null does nothing, so a null handle is accepted.
    delete block;
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL block) {
    return block ? block->bytes.size() : 0;
}

namespace {

class HGlobalStream final : public IStream {
public:
    HGlobalStream(HGLOBAL block, bool owns) : m_block(block), m_owns(owns) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // Held in a local because the members are gone once the object has deleted itself.
        const ULONG left = --m_refs;
        if (left == 0) {
            if (m_owns) {
                GlobalFree(m_block);
            }
            delete this;
        }
        return left;
    }

    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        if (!buffer && bytes > 0) {
            return E_POINTER;
        }
        const uint64_t size = m_block->bytes.size();
        // Seek may leave the position past the end. The test keeps the unsigned subtraction from
        // wrapping and makes such a read return 0 bytes with S_FALSE.
        const uint64_t available = m_position < size ? size - m_position : 0;
        const ULONG count = static_cast<ULONG>(std::min<uint64_t>(bytes, available));
        if (count > 0) {
            std::memcpy(buffer, m_block->bytes.data() + m_position, count);
        }
        m_position += count;
        if (read) {
            *read = count;
        }
        return count == bytes ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
        if (written) {
            *written = 0;
        }
        if (!buffer && bytes > 0) {
            return E_POINTER;
        }
        // The position may lie past the end, and the gap is then filled with zeros: writing 2
        // bytes at position 10 of a 4-byte block makes it 12 bytes long, with bytes 4 to 9 zero.
        const uint64_t end = m_position + bytes;
        if (end > m_block->bytes.size()) {
            const HRESULT hr = Grow(end);
            if (FAILED(hr)) {
                return hr;
            }
        }
        if (bytes > 0) {
            std::memcpy(m_block->bytes.data() + m_position, buffer, bytes);
        }
        m_position = end;
        if (written) {
            *written = bytes;
        }
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        int64_t base = 0;
        switch (origin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(m_block->bytes.size());
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        // Refuses a result below 0 or above the int64_t range and leaves the position as it was:
        // from base 100, a move of -101 fails. The upper limit is tested by subtraction because
        // the sum itself could overflow. Landing past the end is allowed and does not resize the
        // block.
        if ((move.QuadPart < 0 && base + move.QuadPart < 0) ||
            (move.QuadPart > 0 && base > std::numeric_limits<int64_t>::max() - move.QuadPart)) {
            return STG_E_INVALIDFUNCTION;
        }
        m_position = static_cast<uint64_t>(base + move.QuadPart);
        if (newPosition) {
            newPosition->QuadPart = m_position;
        }
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER size) override {
        // Asking for the present size succeeds even on a fixed or locked block. Otherwise the
        // block grows or shrinks and the position stays, so it may end up past the new end.
        if (size.QuadPart == m_block->bytes.size()) {
            return S_OK;
        }
        return Grow(size.QuadPart);
    }

    HGLOBAL Block() const { return m_block; }

private:
    // Resizes the block (new bytes zeroed); only a movable block nobody has locked moves.
    HRESULT Grow(uint64_t size) {
        // A resize can move the bytes, which would leave a pointer from GlobalLock dangling; hence
        // no lock may be held.
        if ((m_block->flags & GMEM_MOVEABLE) == 0 || m_block->locks > 0 ||
            size > std::numeric_limits<ULONG>::max()) {
            return STG_E_MEDIUMFULL;
        }
        try {
            m_block->bytes.resize(static_cast<size_t>(size), 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    std::atomic<ULONG> m_refs{1};
    HGLOBAL m_block;
    bool m_owns;
    uint64_t m_position = 0;
};

} // namespace

// When a block is made here without deleteOnRelease, it outlives the stream: the caller has to
// fetch it with GetHGlobalFromStream and free it.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
    if (!stream) {
        return E_INVALIDARG;
    }
    *stream = nullptr;
    // Noted before the handle is replaced, so that a failure below frees only a block made here
    // and leaves the caller's own alone.
    const bool made = block == nullptr;
    if (made) {
        block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!block) {
            return E_OUTOFMEMORY;
        }
    }
    auto* created = new (std::nothrow) HGlobalStream(block, deleteOnRelease != FALSE);
    if (!created) {
        if (made) {
            GlobalFree(block);
        }
        return E_OUTOFMEMORY;
    }
    *stream = created;
    return S_OK;
}

// Works only for the stream class above; the cast turns other IStream objects away. The handle is
// lent: if the stream owns the block, it ends with the stream's last Release.
HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
    if (!stream || !block) {
        return E_INVALIDARG;
    }
    auto* own = dynamic_cast<HGlobalStream*>(stream);
    if (!own) {
        return E_INVALIDARG;
    }
    *block = own->Block();
    return S_OK;
}
