/*
 * Implements a growable file on a byte vector with one shared read and write position. Write and
 * SetLength first secure capacity through Reserve, which turns allocation failures into false, and
 * only then change the length, so a failure leaves contents and position as they were.
 */
#include "platform/imaging/memory_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

// A step of 0 becomes 1024, since Reserve divides by it.
CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes > 0 ? growBytes : 1024) {}

CMemFile::~CMemFile() = default;

UINT CMemFile::Read(void* buffer, UINT count) {
    // Also keeps the subtraction below from wrapping when Seek has put the position past the end.
    if (!buffer || m_position >= m_bytes.size()) {
        return 0;
    }
    const UINT n = static_cast<UINT>(std::min<uint64_t>(count, m_bytes.size() - m_position));
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

bool CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0) {
        return true;
    }
    if (!buffer) {
        return false;
    }
    const uint64_t end = m_position + count;
    if (end > m_bytes.size()) {
        if (!Reserve(end)) {
            return false;
        }
        // Zeroes any gap between the old end and the position.
        m_bytes.resize(static_cast<size_t>(end), 0);
    }
    std::memcpy(m_bytes.data() + m_position, buffer, count);
    m_position = end;
    return true;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    // An origin other than current or end counts from the start.
    int64_t base = 0;
    if (from == current) {
        base = static_cast<int64_t>(m_position);
    } else if (from == end) {
        base = static_cast<int64_t>(m_bytes.size());
    }
    if (offset < 0 && base + offset < 0) {
        return m_position;
    }
    m_position = static_cast<uint64_t>(base + offset);
    return m_position;
}

bool CMemFile::SetLength(ULONGLONG length) {
    if (!Reserve(length)) {
        return false;
    }
    m_bytes.resize(static_cast<size_t>(length), 0);
    // Shortening pulls a position beyond the new end back to it.
    m_position = std::min<uint64_t>(m_position, length);
    return true;
}

bool CMemFile::Reserve(uint64_t needed) {
    if (needed <= m_bytes.capacity()) {
        return true;
    }
    // Grown in whole steps, so that many small writes do not move the bytes each time.
    const uint64_t steps = (needed + m_growBytes - 1) / m_growBytes;
    try {
        // Takes the larger of the rounded size and double the capacity. With steps of 1024, 2500
        // bytes need 3 steps, 3072; from a capacity of 3072, a need of 3100 rounds to 4096 but
        // reserves 6144.
        m_bytes.reserve(
            static_cast<size_t>(std::max<uint64_t>(steps * m_growBytes, m_bytes.capacity() * 2)));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}
