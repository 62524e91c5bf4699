#include "base/NrbfGraph.h"

#include "base/NrbfRecordType.h"

#include <cstring>

namespace ChangeList::Nrbf {

namespace {

constexpr int kMaxNesting = 32;

// Width in bytes of a fixed-size primitive; 0 for the ones this reader does not take (Char, Decimal,
// String, Null and unknown codes).
size_t PrimitiveWidth(uint8_t type) {
    switch (type) {
    case 1:  // Boolean
    case 2:  // Byte
    case 10: // SByte
        return 1;
    case 7:  // Int16
    case 14: // UInt16
        return 2;
    case 8:  // Int32
    case 11: // Single
    case 15: // UInt32
        return 4;
    case 6:  // Double
    case 9:  // Int64
    case 12: // TimeSpan
    case 13: // DateTime
    case 16: // UInt64
        return 8;
    default:
        return 0;
    }
}

} // namespace

// Reads records with a sticky failure flag: once a read fails every later read gives zeros and the parse
// unwinds by checking ok().
class GraphParser {
public:
    GraphParser(std::span<const uint8_t> bytes, Graph& g) : bytes_(bytes), g_(g) {}

    bool Run() {
        if (U8() != SerializedStreamHeader) return false;
        g_.rootId_ = I32();
        I32(); // header id
        int32_t major = I32();
        int32_t minor = I32();
        if (!ok_ || major != 1 || minor != 0) return false;
        while (ok_) {
            uint8_t type = U8();
            if (!ok_) return false;
            if (type == MessageEnd) return g_.objects_.count(g_.rootId_) != 0;
            if (type == BinaryLibrary) {
                Library();
                continue;
            }
            // Top level holds only records that define an object.
            if (!ObjectRecord(type, 0)) return false;
        }
        return false;
    }

    size_t Consumed() const { return pos_; }

private:
    size_t Left() const { return bytes_.size() - pos_; }

    bool Fail() {
        ok_ = false;
        return false;
    }

    const uint8_t* Take(size_t n) {
        if (!ok_ || n > Left()) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }

    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? *p : 0;
    }

    int32_t I32() {
        const uint8_t* p = Take(4);
        if (!p) return 0;
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
    }

    // A length-prefixed text: a 7-bit variable-length byte count of at most five bytes, then UTF-8 bytes.
    std::string Text() {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            uint8_t b = U8();
            if (!ok_) return {};
            if (shift == 28 && (b & 0xF8)) { // more than 31 bits
                ok_ = false;
                return {};
            }
            length |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        const uint8_t* p = Take(length);
        if (!p) return {};
        return std::string(reinterpret_cast<const char*>(p), length);
    }

    // A count that will drive a loop of records of at least one byte each.
    bool Count(int32_t n) { return n >= 0 && static_cast<size_t>(n) <= Left(); }

    // Takes n entries (objects, libraries, array elements) of the graph's ceiling.
    bool Charge(size_t n) {
        if (n > kMaxGraphEntries - entries_) return Fail();
        entries_ += n;
        return true;
    }

    bool NewObject(int32_t id, Graph::Object&& o) {
        if (!ok_ || !Charge(1)) return false;
        return g_.objects_.emplace(id, std::move(o)).second || Fail();
    }

    void Library() {
        int32_t id = I32();
        std::string name = Text();
        if (ok_ && Charge(1) && !g_.libraries_.emplace(id, std::move(name)).second) ok_ = false;
    }

    // Records that define an object with an id: classes, texts and arrays. nested counts inline records.
    bool ObjectRecord(uint8_t type, int depth) {
        if (depth > kMaxNesting) return Fail();
        switch (type) {
        case ClassWithMembersAndTypes:
            return ClassWithTypes(depth);
        case ClassWithId:
            return ClassById(depth);
        case BinaryObjectString: {
            int32_t id = I32();
            Graph::Object o;
            o.kind = Graph::Object::Kind::Text;
            o.text = Text();
            return NewObject(id, std::move(o));
        }
        case BinaryArray:
            return ArrayOfClass(depth);
        case ArraySingleString:
        case ArraySingleObject: {
            int32_t id = I32();
            int32_t length = I32();
            Graph::Object o;
            o.kind = type == ArraySingleString ? Graph::Object::Kind::Texts : Graph::Object::Kind::Objects;
            if (!Elements(length, o.values, depth)) return Fail();
            return NewObject(id, std::move(o));
        }
        default:
            return Fail();
        }
    }

    bool ClassWithTypes(int depth) {
        int32_t id = I32();
        Graph::StoredClass c;
        c.name = Text();
        int32_t count = I32();
        if (!ok_ || !Count(count)) return Fail();
        for (int32_t i = 0; i < count && ok_; ++i)
            c.memberNames.push_back(Text());
        for (int32_t i = 0; i < count && ok_; ++i) {
            uint8_t t = U8();
            if (t > 7) return Fail();
            c.types.push_back(static_cast<Graph::BinaryType>(t));
        }
        c.primitives.assign(c.types.size(), 0);
        c.typeNames.resize(c.types.size());
        c.typeLibraries.assign(c.types.size(), 0);
        for (size_t i = 0; i < c.types.size() && ok_; ++i) {
            switch (c.types[i]) {
            case Graph::BinaryType::Primitive:
            case Graph::BinaryType::PrimitiveArray:
                c.primitives[i] = U8();
                break;
            case Graph::BinaryType::SystemClass:
                c.typeNames[i] = Text();
                break;
            case Graph::BinaryType::Class:
                c.typeNames[i] = Text();
                c.typeLibraries[i] = I32();
                break;
            default:
                break;
            }
        }
        c.libraryId = I32();
        if (!ok_) return false;
        g_.classes_.push_back(std::move(c));
        return ClassValues(id, static_cast<int32_t>(g_.classes_.size() - 1), depth);
    }

    bool ClassById(int depth) {
        int32_t id = I32();
        int32_t metadataId = I32();
        if (!ok_) return false;
        auto it = g_.objects_.find(metadataId);
        if (it == g_.objects_.end() || it->second.kind != Graph::Object::Kind::Class) return Fail();
        return ClassValues(id, it->second.classIndex, depth);
    }

    bool ClassValues(int32_t id, int32_t classIndex, int depth) {
        Graph::Object o;
        o.kind = Graph::Object::Kind::Class;
        o.classIndex = classIndex;
        // Copy what the loop needs: an inline class record may grow classes_.
        std::vector<Graph::BinaryType> types = g_.classes_[classIndex].types;
        std::vector<uint8_t> primitives = g_.classes_[classIndex].primitives;
        for (size_t i = 0; i < types.size() && ok_; ++i) {
            Value v;
            if (types[i] == Graph::BinaryType::Primitive) {
                if (!Primitive(primitives[i], v)) return Fail();
            } else if (!MemberValue(v, depth)) {
                return Fail();
            }
            o.values.push_back(v);
        }
        return NewObject(id, std::move(o));
    }

    bool Primitive(uint8_t type, Value& v) {
        size_t width = PrimitiveWidth(type);
        if (width == 0) return false;
        if (type == kPrimitiveInt32) {
            v = {Value::Kind::Int32, I32()};
        } else {
            Take(width);
            v = {Value::Kind::OtherPrimitive, 0};
        }
        return ok_;
    }

    // A non-primitive member value: null, a reference, or an object record inline (which may be preceded
    // by the BinaryLibrary of its class).
    bool MemberValue(Value& v, int depth) {
        uint8_t type = U8();
        while (ok_ && type == BinaryLibrary) {
            Library();
            type = U8();
        }
        if (!ok_) return false;
        switch (type) {
        case ObjectNull:
            v = {Value::Kind::Null, 0};
            return true;
        case MemberReference:
            v = {Value::Kind::Reference, I32()};
            return ok_;
        case MemberPrimitiveTyped:
            return Primitive(U8(), v);
        default: {
            // The object's id is the first field of every object record.
            if (Left() < 4) return Fail();
            const uint8_t* p = bytes_.data() + pos_;
            int32_t id = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                              uint32_t(p[3]) << 24);
            v = {Value::Kind::Reference, id};
            return ObjectRecord(type, depth + 1);
        }
        }
    }

    // length elements of an array: values, with runs of nulls. A run takes a few bytes whatever its length,
    // so the declared length is held against the graph's ceiling, not against the bytes left; out grows
    // only as elements are read.
    bool Elements(int32_t length, std::vector<Value>& out, int depth) {
        if (!ok_ || length < 0 || !Charge(static_cast<size_t>(length))) return false;
        while (out.size() < static_cast<size_t>(length) && ok_) {
            uint8_t type = U8();
            if (type == ObjectNullMultiple256 || type == ObjectNullMultiple) {
                int32_t run = type == ObjectNullMultiple256 ? U8() : I32();
                if (!ok_ || run < 1 || static_cast<size_t>(run) > length - out.size()) return false;
                out.insert(out.end(), static_cast<size_t>(run), Value{});
                continue;
            }
            pos_ -= ok_ ? 1 : 0;
            Value v;
            if (!MemberValue(v, depth)) return false;
            out.push_back(v);
        }
        return ok_;
    }

    bool ArrayOfClass(int depth) {
        int32_t id = I32();
        uint8_t arrayType = U8();
        int32_t rank = I32();
        int32_t length = I32();
        uint8_t elementType = U8();
        // Only single-dimension arrays of a class: anything else is not a record field here.
        if (!ok_ || arrayType != 0 || rank != 1 ||
            elementType != static_cast<uint8_t>(Graph::BinaryType::Class))
            return Fail();
        Graph::Object o;
        o.kind = Graph::Object::Kind::Records;
        o.elementName = Text();
        o.elementLibrary = I32();
        if (!Elements(length, o.values, depth)) return Fail();
        return NewObject(id, std::move(o));
    }

    std::span<const uint8_t> bytes_;
    Graph& g_;
    size_t pos_ = 0;
    size_t entries_ = 0;
    bool ok_ = true;
};

std::optional<Graph> Graph::Parse(std::span<const uint8_t> bytes, size_t* consumed) {
    Graph g;
    GraphParser parser(bytes, g);
    if (!parser.Run()) return std::nullopt;
    if (consumed) *consumed = parser.Consumed();
    return g;
}

bool Graph::LibraryIs(int32_t libraryId, const NrbfLibrary& library) const {
    auto it = libraries_.find(libraryId);
    if (it == libraries_.end()) return false;
    if (library.match == LibraryMatch::Any) return true;
    // A full name is "Name, Version=..., Culture=..., PublicKeyToken=..."; the simple name identifies the
    // library, so a stream of another build of it still reads.
    auto simple = [](std::string_view full) { return full.substr(0, full.find(',')); };
    return simple(it->second) == simple(library.name);
}

bool Graph::Fits(const StoredClass& c, size_t i, const MemberDescription& m) const {
    BinaryType t = c.types[i];
    switch (m.kind) {
    case MemberKind::Int32:
        return t == BinaryType::Primitive && c.primitives[i] == kPrimitiveInt32;
    case MemberKind::Text:
        return t == BinaryType::String || t == BinaryType::Object;
    case MemberKind::Texts:
        return t == BinaryType::StringArray || t == BinaryType::Object;
    case MemberKind::Record: {
        const ClassDescription& e = m.element();
        return t == BinaryType::Object || (t == BinaryType::Class && c.typeNames[i] == e.className &&
                                           LibraryIs(c.typeLibraries[i], e.library));
    }
    case MemberKind::Records: {
        const ClassDescription& e = m.element();
        if (t == BinaryType::Object || t == BinaryType::ObjectArray) return true;
        const std::string& n = c.typeNames[i];
        return t == BinaryType::Class && n.size() == e.className.size() + 2 && n.starts_with(e.className) &&
               n.ends_with("[]") && LibraryIs(c.typeLibraries[i], e.library);
    }
    }
    return false;
}

std::optional<std::vector<Value>> Graph::MatchClass(int32_t id, const ClassDescription& description) const {
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second.kind != Object::Kind::Class) return std::nullopt;
    const Object& o = it->second;
    const StoredClass& c = classes_[o.classIndex];
    if (c.name != description.className || !LibraryIs(c.libraryId, description.library)) return std::nullopt;
    std::vector<Value> out;
    out.reserve(description.members.size());
    for (const MemberDescription& m : description.members) {
        size_t i = 0;
        while (i < c.memberNames.size() && c.memberNames[i] != m.name)
            ++i;
        if (i == c.memberNames.size() || !Fits(c, i, m)) return std::nullopt;
        out.push_back(o.values[i]);
    }
    return out;
}

const std::string* Graph::Text(int32_t id) const {
    auto it = objects_.find(id);
    if (it == objects_.end() || it->second.kind != Object::Kind::Text) return nullptr;
    return &it->second.text;
}

const std::vector<Value>* Graph::Texts(int32_t id) const {
    auto it = objects_.find(id);
    if (it == objects_.end()) return nullptr;
    // An object array of texts reads as a text array; its elements are checked one by one.
    if (it->second.kind != Object::Kind::Texts && it->second.kind != Object::Kind::Objects) return nullptr;
    return &it->second.values;
}

const std::vector<Value>* Graph::Records(int32_t id, const ClassDescription& element) const {
    auto it = objects_.find(id);
    if (it == objects_.end()) return nullptr;
    const Object& o = it->second;
    if (o.kind == Object::Kind::Objects) return &o.values;
    if (o.kind != Object::Kind::Records || o.elementName != element.className ||
        !LibraryIs(o.elementLibrary, element.library))
        return nullptr;
    return &o.values;
}

} // namespace ChangeList::Nrbf
