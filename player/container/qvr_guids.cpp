/*
 * Turns the 16 bytes of a GUID in an ASF file into a small type code, and writes the few GUIDs an
 * index object needs back out as bytes. A caller reads the bytes with qvr_get_guid and then asks
 * for a code; the code comes from a linear search of one or both constant tables. Object GUIDs and
 * stream type GUIDs sit in separate tables but share one code range, so a code alone tells which
 * table it came from. There is no mutable state, so the calls can come in any order.
 */
#include "player/container/qvr_guids.h"

#include "player/container/qvr_primitives.h"

#include <cstring>
#include <iterator>

namespace {

// One table row. Two rows may share a type code, as both index GUIDs do, so a GUID leads to one
// code but a code does not lead back to one GUID.
struct KnownGuid {
    int32_t type;
    QvrGuid guid;
    const char* name;
};

// The two index GUIDs have names of their own because the lookup table and qvr_put_guid both use
// them. They differ only in the lowest byte of data1, 0x90 against 0x91.
constexpr QvrGuid kIndexGuid{
    0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
constexpr QvrGuid kSyncIndexGuid{
    0x33000891, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};

// Lookup order matters: the first match wins.
constexpr KnownGuid kObjectGuids[] = {
    {QVR_GUID_HEADER,
     {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}},
     "ASF_Header_Object"},
    {QVR_GUID_DATA,
     {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}},
     "ASF_Data_Object"},
    {QVR_GUID_INDEX, kIndexGuid, "ASF_Simple_Index_Object"},
    {QVR_GUID_INDEX, kSyncIndexGuid, "ASF_Simple_Index_Object"},
    {QVR_GUID_FILE_PROPERTIES,
     {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}},
     "ASF_File_Properties_Object"},
    {QVR_GUID_STREAM_PROPERTIES,
     {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}},
     "ASF_Stream_Properties_Object"},
    {QVR_GUID_CONTENT_DESCRIPTION,
     {0x75B22633, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}},
     "ASF_Content_Description_Object"},
    {QVR_GUID_HEADER_EXTENSION,
     {0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}},
     "ASF_Header_Extension_Object"},
    {QVR_GUID_MARKER,
     {0xF487CD01, 0xA951, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}},
     "ASF_Marker_Object"},
    {QVR_GUID_CODEC_LIST,
     {0x86D15240, 0x311D, 0x11D0, {0xA3, 0xA4, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}},
     "ASF_Codec_List_Object"},
    {QVR_GUID_STREAM_BITRATE_PROPERTIES,
     {0x7BF875CE, 0x468D, 0x11D1, {0x8D, 0x82, 0x00, 0x60, 0x97, 0xC9, 0xA2, 0xB2}},
     "ASF_Stream_Bitrate_Properties_Object"},
    {QVR_GUID_PADDING,
     {0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}},
     "ASF_Padding_Object"},
    {QVR_GUID_EXTENDED_CONTENT_DESCRIPTION,
     {0xD2D0A440, 0xE307, 0x11D2, {0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}},
     "ASF_Extended_Content_Description_Object"},
    {QVR_GUID_METADATA,
     {0xC5F8CBEA, 0x5BAF, 0x4877, {0x84, 0x67, 0xAA, 0x8C, 0x44, 0xFA, 0x4C, 0xCA}},
     "ASF_Metadata_Object"},
    {QVR_GUID_LANGUAGE_LIST,
     {0x7C4346A9, 0xEFE0, 0x4BFC, {0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85}},
     "ASF_Language_List_Object"},
    {QVR_GUID_EXTENDED_STREAM_PROPERTIES,
     {0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}},
     "ASF_Extended_Stream_Properties_Object"},
    {QVR_GUID_ADVANCED_MUTUAL_EXCLUSION,
     {0xA08649CF, 0x4775, 0x4670, {0x8A, 0x16, 0x6E, 0x35, 0x35, 0x75, 0x66, 0xCD}},
     "ASF_Advanced_Mutual_Exclusion_Object"},
    {QVR_GUID_STREAM_PRIORITIZATION,
     {0xD4FED15B, 0x88D3, 0x454F, {0x81, 0xF0, 0xED, 0x5C, 0x45, 0x99, 0x9E, 0x24}},
     "ASF_Stream_Prioritization_Object"},
};

// Kept apart from the object table so that qvr_guid_stream_type answers 0 for an object GUID found
// where a stream type belongs.
constexpr KnownGuid kStreamTypeGuids[] = {
    {QVR_GUID_STREAM_TYPE_AUDIO,
     {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}},
     "ASF_Audio_Media"},
    {QVR_GUID_STREAM_TYPE_VIDEO,
     {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}},
     "ASF_Video_Media"},
    {QVR_GUID_STREAM_TYPE_COMMAND,
     {0x59DACFC0, 0x59E6, 0x11D0, {0xA3, 0xAC, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}},
     "ASF_Command_Media"},
    {QVR_GUID_STREAM_TYPE_BINARY,
     {0x3AFB65E2, 0x47EF, 0x40F2, {0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43}},
     "ASF_Binary_Media"},
    {QVR_GUID_STREAM_TYPE_BINARY_AUDIO,
     {0x31178C9D, 0x03E1, 0x4528, {0xB5, 0x82, 0x3D, 0xF9, 0xDB, 0x22, 0xF5, 0x03}},
     "ASF_Binary_Media audio type"},
};

// The array reference lets the compiler deduce the row count, so a row added to a table is
// searched without a length to update.
template <size_t N> int32_t lookup(const KnownGuid (&table)[N], const QvrGuid* guid) {
    for (const KnownGuid& known : table) {
        if (qvr_guid_equal(&known.guid, guid)) {
            return known.type;
        }
    }
    return QVR_GUID_UNKNOWN;
}

// Shifting makes the byte order independent of the host: data1 0x33000890 goes out as 90 08 00 33.
// data4 is already in file order and is copied as it is. `out` needs room for 16 bytes.
void put_guid_bytes(uint8_t* out, const QvrGuid& guid) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(guid.data1 >> (8 * i));
    }
    out[4] = static_cast<uint8_t>(guid.data2);
    out[5] = static_cast<uint8_t>(guid.data2 >> 8);
    out[6] = static_cast<uint8_t>(guid.data3);
    out[7] = static_cast<uint8_t>(guid.data3 >> 8);
    std::memcpy(out + 8, guid.data4, 8);
}

} // namespace

// The reverse of put_guid_bytes: the bytes 30 26 B2 75 at the start give data1 0x75B22630. Reads
// exactly 16 bytes, so the caller checks beforehand that they are there.
void qvr_get_guid(const uint8_t* bytes, QvrGuid* out) {
    out->data1 = qvr_get_u32(bytes);
    out->data2 = qvr_get_u16(bytes + 4);
    out->data3 = qvr_get_u16(bytes + 6);
    std::memcpy(out->data4, bytes + 8, 8);
}

int32_t qvr_guid_equal(const QvrGuid* a, const QvrGuid* b) {
    return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3 &&
                   std::memcmp(a->data4, b->data4, 8) == 0
               ? 1
               : 0;
}

// The stream table is searched only after a miss in the object table, and its own miss supplies
// the final 0.
int32_t qvr_guid_type(const QvrGuid* guid) {
    const int32_t type = lookup(kObjectGuids, guid);
    return type != QVR_GUID_UNKNOWN ? type : lookup(kStreamTypeGuids, guid);
}

int32_t qvr_guid_stream_type(const QvrGuid* guid) {
    return lookup(kStreamTypeGuids, guid);
}

// A `which` other than QVR_PUT_FILE_ID writes an index GUID, and only a `sync` of exactly 1
// selects the sync variant; 2 gives the plain one.
void qvr_put_guid(uint8_t* buffer, int32_t which, int32_t sync) {
    if (which == QVR_PUT_FILE_ID) {
        put_guid_bytes(buffer, QVR_INDEX_FILE_ID);
    } else {
        put_guid_bytes(buffer, sync == 1 ? kSyncIndexGuid : kIndexGuid);
    }
}

// Returns a string literal, which the caller must not free. Both index GUIDs carry the same name,
// so code 3 is unambiguous; code 0 has no row in either table and ends as "unknown".
const char* qvr_guid_type_name(int32_t type) {
    for (const KnownGuid& known : kObjectGuids) {
        if (known.type == type) {
            return known.name;
        }
    }
    for (const KnownGuid& known : kStreamTypeGuids) {
        if (known.type == type) {
            return known.name;
        }
    }
    return "unknown";
}
