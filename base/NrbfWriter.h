// Writes one MS-NRBF stream as the platform's binary formatter does: ids in the order objects are met
// from the root, each library before the first class record that needs it, the first object of a class
// with its member types and later ones by reference to it, equal texts once, nested objects and arrays
// after the object that refers to them, runs of nulls as null-multiple records.
#pragma once

#include "base/NrbfRecord.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace ChangeList::Nrbf {

class Writer {
public:
    Writer();

    // The id of the object at key of the given kind (a record and its first field share an address),
    // scheduling write(writer, id) to run after the current object when the object is new.
    int32_t Schedule(const void* key, const void* kind, std::function<void(Writer&, int32_t)> write);
    // Runs scheduled writes in order until none is left, then ends the stream.
    std::vector<uint8_t> Finish();

    // The record that opens a class object, followed by its member values in declaration order.
    void ClassRecord(int32_t id, const ClassDescription& description);
    void Int32(int32_t value);
    void Text(const NrbfText& text);
    void Null();
    void Reference(int32_t id);

    void TextsRecord(int32_t id, const std::vector<std::optional<std::string>>& texts);
    // The array record of length elements of class element; Element or Nulls then follow for each.
    void RecordsRecord(int32_t id, const ClassDescription& element, int32_t length);
    void Nulls(int32_t count);

private:
    int32_t LibraryId(std::string_view library);
    void U8(uint8_t v) { out_.push_back(v); }
    void I32(int32_t v);
    void LengthPrefixed(std::string_view text);

    std::vector<uint8_t> out_;
    int32_t nextId_ = 1;
    std::deque<std::pair<int32_t, std::function<void(Writer&, int32_t)>>> pending_;
    std::map<std::pair<const void*, const void*>, int32_t> objectIds_;
    std::unordered_map<std::string, int32_t> textIds_;
    std::map<std::string_view, int32_t> libraryIds_;
    std::map<const ClassDescription*, int32_t> firstOfClass_;
};

} // namespace ChangeList::Nrbf
