// The MS-NRBF record type codes, and the primitive code of Int32, shared by the graph reader and the writer.
#pragma once

#include <cstdint>

namespace ChangeList::Nrbf {

enum RecordType : uint8_t {
    SerializedStreamHeader = 0,
    ClassWithId = 1,
    ClassWithMembersAndTypes = 5,
    BinaryObjectString = 6,
    BinaryArray = 7,
    MemberPrimitiveTyped = 8,
    MemberReference = 9,
    ObjectNull = 10,
    MessageEnd = 11,
    BinaryLibrary = 12,
    ObjectNullMultiple256 = 13,
    ObjectNullMultiple = 14,
    ArraySingleObject = 16,
    ArraySingleString = 17,
};

inline constexpr uint8_t kPrimitiveInt32 = 8;

} // namespace ChangeList::Nrbf
