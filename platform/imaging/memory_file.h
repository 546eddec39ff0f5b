// A file held in memory: bytes read and written at a position, the length growing as
// bytes are written past the end (the buffer grows by at least `growBytes` at a time).
#pragma once

#include "platform/com/hresult.h"

#include <cstdint>
#include <vector>

using UINT = unsigned int;
using ULONGLONG = uint64_t;

class CMemFile {
public:
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    explicit CMemFile(UINT growBytes = 1024);
    virtual ~CMemFile();
    CMemFile(const CMemFile&) = delete;
    CMemFile& operator=(const CMemFile&) = delete;

    // Bytes read (fewer at the end of the file).
    UINT Read(void* buffer, UINT count);
    // False (nothing written) when memory runs out.
    bool Write(const void* buffer, UINT count);
    // The new position; a position before the start is refused and answers the old one.
    ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    ULONGLONG GetPosition() const { return m_position; }
    ULONGLONG GetLength() const { return m_bytes.size(); }
    bool SetLength(ULONGLONG length);

private:
    bool Reserve(uint64_t needed);

    UINT m_growBytes;
    std::vector<uint8_t> m_bytes;
    uint64_t m_position = 0;
};
