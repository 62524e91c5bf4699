// The object graph of one MS-NRBF stream, parsed and checked for form but not yet bound to record types.
// Parse never throws: a stream that is not well-formed gives none. Nothing is allocated from a declared
// length alone: texts and member lists are checked against the bytes left, arrays grow as their elements
// are read, and a whole stream holds at most kMaxGraphEntries objects and array elements (a run of nulls
// is a few bytes for any length, so bytes alone do not bound it). References are kept as ids; the binder
// resolves them and refuses ids that never came and cycles.
#pragma once

#include "base/NrbfRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace ChangeList::Nrbf {

// Ceilings of one read, far above any real record (a manifest holds tens of items, a change list some
// thousands of names) and low enough that no stream can make a read take more than a few hundred MB.
// Objects, libraries and array elements of one stream:
inline constexpr size_t kMaxGraphEntries = size_t{1} << 20;
// Array elements and text bytes put into the records read; a stream may refer to one array or text from
// many places, and each place gets its own copy:
inline constexpr size_t kMaxBoundElements = size_t{1} << 20;
inline constexpr size_t kMaxBoundTextBytes = size_t{1} << 26;

// One member value or array element: a null, an inline 32-bit integer, a reference to an object id (every
// text, array and class object has one), or another inline primitive, which no record field takes.
struct Value {
    enum class Kind : uint8_t { Null, Int32, Reference, OtherPrimitive };
    Kind kind = Kind::Null;
    int32_t number = 0;
};

class Graph {
public:
    // Parses one stream from the start of bytes up to and including its MessageEnd record; consumed is
    // set to the bytes it took. Bytes after MessageEnd are not looked at.
    static std::optional<Graph> Parse(std::span<const uint8_t> bytes, size_t* consumed = nullptr);

    int32_t RootId() const { return rootId_; }

    // The values of the class object id in the order of the description's members: none unless the object
    // is of the described class and library and every described member is stored, by name, with a type
    // that fits. Stored members that the description does not name are skipped.
    std::optional<std::vector<Value>> MatchClass(int32_t id, const ClassDescription& description) const;
    const std::string* Text(int32_t id) const;
    const std::vector<Value>* Texts(int32_t id) const;
    // An array of records whose elements may be of element's class; the elements are matched one by one.
    const std::vector<Value>* Records(int32_t id, const ClassDescription& element) const;

    // Binary types of MS-NRBF member type information.
    enum class BinaryType : uint8_t {
        Primitive = 0,
        String = 1,
        Object = 2,
        SystemClass = 3,
        Class = 4,
        ObjectArray = 5,
        StringArray = 6,
        PrimitiveArray = 7
    };

    struct StoredClass {
        std::string name;
        int32_t libraryId = 0;
        std::vector<std::string> memberNames;
        std::vector<BinaryType> types;
        std::vector<uint8_t> primitives;    // the primitive type of a Primitive member
        std::vector<std::string> typeNames; // the class name of a Class or SystemClass member
        std::vector<int32_t> typeLibraries; // the library id of a Class member
    };

    struct Object {
        enum class Kind : uint8_t { Text, Class, Texts, Records, Objects };
        Kind kind = Kind::Text;
        std::string text;
        int32_t classIndex = -1;    // Class: index into classes_
        std::string elementName;    // Records: element class name
        int32_t elementLibrary = 0; // Records: element library id
        std::vector<Value> values;  // Class: members in stored order; arrays: elements
    };

private:
    friend class GraphParser;

    bool LibraryIs(int32_t libraryId, const NrbfLibrary& library) const;
    bool Fits(const StoredClass& c, size_t i, const MemberDescription& m) const;

    int32_t rootId_ = 0;
    std::vector<StoredClass> classes_;
    std::unordered_map<int32_t, std::string> libraries_;
    std::unordered_map<int32_t, Object> objects_;
};

} // namespace ChangeList::Nrbf
