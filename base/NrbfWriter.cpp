/*
 * Encodes one stream into a byte buffer, with numbers written low byte first. A single counter
 * numbers objects, texts and libraries alike, so the root has to be scheduled before anything else
 * takes an id. Schedule hands out an id at once and queues the body. Finish drains that queue, and
 * bodies may queue more while it runs.
 */
#include "base/NrbfWriter.h"

#include "base/NrbfRecordType.h"

namespace ChangeList::Nrbf {

namespace {
// The member type codes written here. A record and an array of records both use Class; the "[]"
// after the class name tells them apart.
enum BinaryType : uint8_t { Primitive = 0, String = 1, Class = 4, StringArray = 6 };
} // namespace

Writer::Writer() {
    U8(0); // SerializationHeaderRecord: root id 1, header id -1, version 1.0
    I32(1);
    I32(-1);
    I32(1);
    I32(0);
}

void Writer::I32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// Seven bits go in each byte, lowest first, and the top bit says that more follow: length 300
// becomes AC 02. The length counts bytes, not characters, and an empty text still writes one 0.
void Writer::LengthPrefixed(std::string_view text) {
    auto n = static_cast<uint32_t>(text.size());
    do {
        uint8_t b = n & 0x7F;
        n >>= 7;
        U8(n ? b | 0x80 : b);
    } while (n);
    out_.insert(out_.end(), text.begin(), text.end());
}

// A known key and kind returns its earlier id and drops write, which also ends reference cycles.
// Identity is the address, so objects must stay alive until Finish.
int32_t Writer::Schedule(const void* key, const void* kind, std::function<void(Writer&, int32_t)> write) {
    auto [it, added] = objectIds_.emplace(std::pair{key, kind}, nextId_);
    if (added) {
        ++nextId_;
        pending_.emplace_back(it->second, std::move(write));
    }
    return it->second;
}

std::vector<uint8_t> Writer::Finish() {
    while (!pending_.empty()) {
        // Moved out first, because pop_front destroys the entry.
        auto [id, write] = std::move(pending_.front());
        pending_.pop_front();
        write(*this, id);
    }
    U8(MessageEnd);
    return std::move(out_);
}

int32_t Writer::LibraryId(std::string_view library) {
    auto it = libraryIds_.find(library);
    if (it != libraryIds_.end()) return it->second;
    int32_t id = nextId_++;
    libraryIds_.emplace(library, id);
    // The record goes out at once, so no caller may be halfway through another record.
    U8(BinaryLibrary);
    I32(id);
    LengthPrefixed(library);
    return id;
}

// Classes are told apart by the description's address, which works because DescriptionOf keeps one
// static description per type.
void Writer::ClassRecord(int32_t id, const ClassDescription& description) {
    auto first = firstOfClass_.find(&description);
    if (first != firstOfClass_.end()) {
        U8(ClassWithId);
        I32(id);
        I32(first->second);
        return;
    }
    firstOfClass_.emplace(&description, id);
    int32_t library = LibraryId(description.library.name);
    // Collected before the class record's first byte, since LibraryId may write a record of its
    // own. The 0 of other members is never written.
    std::vector<int32_t> memberLibraries;
    for (const MemberDescription& m : description.members)
        memberLibraries.push_back(m.element ? LibraryId(m.element().library.name) : 0);

    U8(ClassWithMembersAndTypes);
    I32(id);
    LengthPrefixed(description.className);
    I32(static_cast<int32_t>(description.members.size()));
    for (const MemberDescription& m : description.members)
        LengthPrefixed(m.name);
    for (const MemberDescription& m : description.members) {
        switch (m.kind) {
        case MemberKind::Int32:
            U8(Primitive);
            break;
        case MemberKind::Text:
            U8(String);
            break;
        case MemberKind::Texts:
            U8(StringArray);
            break;
        case MemberKind::Record:
        case MemberKind::Records:
            U8(Class);
            break;
        }
    }
    // Only these kinds carry extra type data; String and StringArray members have none and are
    // skipped.
    for (size_t i = 0; i < description.members.size(); ++i) {
        const MemberDescription& m = description.members[i];
        if (m.kind == MemberKind::Int32) {
            U8(kPrimitiveInt32);
        } else if (m.kind == MemberKind::Record || m.kind == MemberKind::Records) {
            std::string name(m.element().className);
            if (m.kind == MemberKind::Records) name += "[]";
            LengthPrefixed(name);
            I32(memberLibraries[i]);
        }
    }
    I32(library);
}

// No record code precedes the value, as the class record has already declared the member's type.
void Writer::Int32(int32_t value) {
    I32(value);
}

void Writer::Null() {
    U8(ObjectNull);
}

void Writer::Reference(int32_t id) {
    U8(MemberReference);
    I32(id);
}

void Writer::Text(const NrbfText& text) {
    if (!text) return Null();
    // nextId_ is only an offer here and is used up when the text is new. An empty text is a text,
    // not a null.
    auto [it, added] = textIds_.emplace(*text, nextId_);
    if (!added) return Reference(it->second);
    ++nextId_;
    U8(BinaryObjectString);
    I32(it->second);
    LengthPrefixed(*text);
}

// A run takes one byte for 1 null, two bytes up to 255 and five from 256, where the count no
// longer fits a byte.
void Writer::Nulls(int32_t count) {
    if (count <= 0) return;
    if (count == 1) {
        U8(ObjectNull);
    } else if (count < 256) {
        U8(ObjectNullMultiple256);
        U8(static_cast<uint8_t>(count));
    } else {
        U8(ObjectNullMultiple);
        I32(count);
    }
}

// Nulls are counted and flushed before the next text: "a", null, null, "b", null gives a, a run of
// 2, b, a single null. The last flush covers nulls at the end.
void Writer::TextsRecord(int32_t id, const std::vector<std::optional<std::string>>& texts) {
    U8(ArraySingleString);
    I32(id);
    I32(static_cast<int32_t>(texts.size()));
    int32_t nulls = 0;
    for (const auto& t : texts) {
        if (!t) {
            ++nulls;
            continue;
        }
        Nulls(nulls);
        nulls = 0;
        Text(t);
    }
    Nulls(nulls);
}

void Writer::RecordsRecord(int32_t id, const ClassDescription& element, int32_t length) {
    int32_t library = LibraryId(element.library.name);
    U8(BinaryArray);
    I32(id);
    U8(0);  // single
    I32(1); // rank
    I32(length);
    U8(Class);
    LengthPrefixed(element.className);
    I32(library);
}

} // namespace ChangeList::Nrbf
