// How a record class maps to its MS-NRBF stored form: its class name, library name and members in
// declaration order. A record describes itself with a private static member function
//     static constexpr auto NrbfDescription() {
//         return ChangeList::NrbfClass("Ns.Name", "Library", ChangeList::NrbfField("_a", &Name::_a), ...);
//     }
// and befriends ChangeList::NrbfAccess, which also makes it (a record needs a default constructor, which
// may be private). Field types: int32_t, NrbfText, NrbfTexts, std::shared_ptr<R> and NrbfRecords<R> for a
// described record R.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace ChangeList {

using NrbfText = std::optional<std::string>;
using NrbfTexts = std::optional<std::vector<std::optional<std::string>>>;
template <class R> using NrbfRecords = std::optional<std::vector<std::shared_ptr<R>>>;

template <class T, class F> struct NrbfField {
    constexpr NrbfField(std::string_view n, F T::*f) : name(n), field(f) {}
    std::string_view name;
    F T::*field;
};

// How a reader takes the library name of a stored class: by its simple name, or whatever it is (for
// records whose writer's library is not ours to know).
enum class LibraryMatch : uint8_t { BySimpleName, Any };

// The library a record class is written under (its full name) and how a reader matches it.
struct NrbfLibrary {
    constexpr NrbfLibrary(std::string_view n, LibraryMatch m = LibraryMatch::BySimpleName)
        : name(n), match(m) {}
    std::string_view name;
    LibraryMatch match;
};

template <class T, class... Fs> struct NrbfClass {
    constexpr NrbfClass(std::string_view c, NrbfLibrary l, NrbfField<T, Fs>... fs)
        : className(c), library(l), fields(fs...) {}
    std::string_view className; // namespace and name, as the platform writes it
    NrbfLibrary library;
    std::tuple<NrbfField<T, Fs>...> fields;
};

// The one door to a record's description and default constructor.
class NrbfAccess {
public:
    template <class T> static constexpr auto Description() { return T::NrbfDescription(); }
    template <class T> static std::shared_ptr<T> New() { return std::shared_ptr<T>(new T()); }
};

namespace Nrbf {

enum class MemberKind : uint8_t { Int32, Text, Texts, Record, Records };

struct ClassDescription;

struct MemberDescription {
    std::string_view name;
    MemberKind kind;
    const ClassDescription& (*element)(); // the record class of Record and Records members
};

// The run-time form of a description, shared by the reader and the writer.
struct ClassDescription {
    std::string_view className;
    NrbfLibrary library;
    std::vector<MemberDescription> members;
};

template <class F> struct FieldTraits;
template <> struct FieldTraits<int32_t> { static constexpr MemberKind kind = MemberKind::Int32; };
template <> struct FieldTraits<NrbfText> { static constexpr MemberKind kind = MemberKind::Text; };
template <> struct FieldTraits<NrbfTexts> { static constexpr MemberKind kind = MemberKind::Texts; };
template <class R> struct FieldTraits<std::shared_ptr<R>> {
    static constexpr MemberKind kind = MemberKind::Record;
    using Element = R;
};
template <class R> struct FieldTraits<NrbfRecords<R>> {
    static constexpr MemberKind kind = MemberKind::Records;
    using Element = R;
};

template <class T> const ClassDescription& DescriptionOf();

template <class T, class F> MemberDescription MakeMemberDescription(const NrbfField<T, F>& f) {
    using Tr = FieldTraits<F>;
    if constexpr (Tr::kind == MemberKind::Record || Tr::kind == MemberKind::Records)
        return {f.name, Tr::kind, &DescriptionOf<typename Tr::Element>};
    else
        return {f.name, Tr::kind, nullptr};
}

template <class T> const ClassDescription& DescriptionOf() {
    static const ClassDescription description = [] {
        constexpr auto d = NrbfAccess::Description<T>();
        ClassDescription s{d.className, d.library, {}};
        std::apply([&](const auto&... f) { (s.members.push_back(MakeMemberDescription(f)), ...); }, d.fields);
        return s;
    }();
    return description;
}

} // namespace Nrbf
} // namespace ChangeList
