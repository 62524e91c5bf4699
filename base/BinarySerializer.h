// Turns described records (see NrbfRecord.h) into MS-NRBF streams and files, and back.
// Every operation catches every failure: readers give none (a null pointer), SaveToBinary gives -1, and
// nothing is logged. Each call keeps its own state, so calls may come from several threads at once.
#pragma once

#include "base/ByteStream.h"
#include "base/NrbfGraph.h"
#include "base/NrbfRecord.h"
#include "base/NrbfWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ChangeList {

namespace Nrbf {

// ---- record to stream ----

template <class T> void WriteRecord(Writer& w, int32_t id, const T& record);

inline void WriteField(Writer& w, int32_t v) {
    w.Int32(v);
}
inline void WriteField(Writer& w, const NrbfText& v) {
    w.Text(v);
}

inline void WriteField(Writer& w, const NrbfTexts& v) {
    if (!v) return w.Null();
    static const char kind = 0;
    const auto& texts = *v;
    w.Reference(w.Schedule(&texts, &kind, [&texts](Writer& w, int32_t id) { w.TextsRecord(id, texts); }));
}

template <class R> void WriteField(Writer& w, const std::shared_ptr<R>& v) {
    if (!v) return w.Null();
    const R& r = *v;
    w.Reference(w.Schedule(&r, &DescriptionOf<R>(), [&r](Writer& w, int32_t id) { WriteRecord(w, id, r); }));
}

template <class R> void WriteField(Writer& w, const NrbfRecords<R>& v) {
    if (!v) return w.Null();
    static const char kind = 0;
    const auto& items = *v;
    w.Reference(w.Schedule(&items, &kind, [&items](Writer& w, int32_t id) {
        w.RecordsRecord(id, DescriptionOf<R>(), static_cast<int32_t>(items.size()));
        int32_t nulls = 0;
        for (const auto& item : items) {
            if (!item) {
                ++nulls;
                continue;
            }
            w.Nulls(nulls);
            nulls = 0;
            WriteField(w, item);
        }
        w.Nulls(nulls);
    }));
}

template <class T> void WriteRecord(Writer& w, int32_t id, const T& record) {
    constexpr auto d = NrbfAccess::Description<T>();
    w.ClassRecord(id, DescriptionOf<T>());
    std::apply([&](const auto&... f) { (WriteField(w, record.*(f.field)), ...); }, d.fields);
}

// ---- stream to record ----

// Binding state of one read: records made so far by id (an object referenced twice is made once), the
// records being made, to refuse a cycle, and what has been copied into the records so far.
struct Binder {
    explicit Binder(const Graph& g) : graph(g) {}

    // Takes n array elements, or a text of n bytes, of the read's ceilings.
    bool ChargeElements(size_t n) {
        return n <= kMaxBoundElements - elements ? (elements += n, true) : false;
    }
    bool ChargeText(size_t n) { return n <= kMaxBoundTextBytes - textBytes ? (textBytes += n, true) : false; }

    const Graph& graph;
    std::unordered_map<int32_t, std::shared_ptr<void>> made;
    std::unordered_set<int32_t> open;
    size_t elements = 0;
    size_t textBytes = 0;
};

template <class T> std::shared_ptr<T> BindRecord(Binder& b, int32_t id);

inline bool BindField(Binder& b, const Value& v, int32_t& out) {
    if (v.kind != Value::Kind::Int32) return false;
    out = v.number;
    return true;
}

inline bool BindField(Binder& b, const Value& v, NrbfText& out) {
    if (v.kind == Value::Kind::Null) return out.reset(), true;
    if (v.kind != Value::Kind::Reference) return false;
    const std::string* text = b.graph.Text(v.number);
    if (!text || !b.ChargeText(text->size())) return false;
    out = *text;
    return true;
}

inline bool BindField(Binder& b, const Value& v, NrbfTexts& out) {
    if (v.kind == Value::Kind::Null) return out.reset(), true;
    if (v.kind != Value::Kind::Reference) return false;
    const std::vector<Value>* elements = b.graph.Texts(v.number);
    if (!elements || !b.ChargeElements(elements->size())) return false;
    std::vector<std::optional<std::string>> texts;
    texts.reserve(elements->size());
    for (const Value& e : *elements) {
        texts.emplace_back();
        if (!BindField(b, e, texts.back())) return false;
    }
    out = std::move(texts);
    return true;
}

template <class R> bool BindField(Binder& b, const Value& v, std::shared_ptr<R>& out) {
    if (v.kind == Value::Kind::Null) return out.reset(), true;
    if (v.kind != Value::Kind::Reference) return false;
    out = BindRecord<R>(b, v.number);
    return out != nullptr;
}

template <class R> bool BindField(Binder& b, const Value& v, NrbfRecords<R>& out) {
    if (v.kind == Value::Kind::Null) return out.reset(), true;
    if (v.kind != Value::Kind::Reference) return false;
    const std::vector<Value>* elements = b.graph.Records(v.number, DescriptionOf<R>());
    if (!elements || !b.ChargeElements(elements->size())) return false;
    std::vector<std::shared_ptr<R>> items;
    items.reserve(elements->size());
    for (const Value& e : *elements) {
        items.emplace_back();
        if (!BindField(b, e, items.back())) return false;
    }
    out = std::move(items);
    return true;
}

template <class T> std::shared_ptr<T> BindRecord(Binder& b, int32_t id) {
    if (auto it = b.made.find(id); it != b.made.end()) return std::static_pointer_cast<T>(it->second);
    if (!b.open.insert(id).second) return nullptr; // a cycle
    std::optional<std::vector<Value>> values = b.graph.MatchClass(id, DescriptionOf<T>());
    if (!values) return nullptr;
    std::shared_ptr<T> record = NrbfAccess::New<T>();
    constexpr auto d = NrbfAccess::Description<T>();
    size_t i = 0;
    bool ok = std::apply(
        [&](const auto&... f) { return (BindField(b, (*values)[i++], (*record).*(f.field)) && ...); },
        d.fields);
    if (!ok) return nullptr;
    b.open.erase(id);
    b.made.emplace(id, record);
    return record;
}

// File helpers of the serializer; they never throw.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace Nrbf

class BinarySerializer {
public:
    BinarySerializer() = delete;

    template <class T> static std::optional<std::vector<uint8_t>> ConvertToBytes(const T& data) {
        try {
            Nrbf::Writer w;
            w.Schedule(&data, &Nrbf::DescriptionOf<T>(),
                       [&data](Nrbf::Writer& w, int32_t id) { WriteRecord(w, id, data); });
            return w.Finish();
        } catch (...) {
            return std::nullopt;
        }
    }

    // The root object when it is a T; none on any failure.
    template <class T> static std::shared_ptr<T> ConvertFromBytes(std::span<const uint8_t> bytes) {
        return Read<T>(bytes, nullptr);
    }

    // The same from ms's current position; ms is left after the stream's last record and closed when the
    // read succeeds.
    template <class T> static std::shared_ptr<T> ConvertFromStream(MemoryStream& ms) {
        try {
            int64_t start = ms.Position();
            std::vector<uint8_t> bytes = ms.ToArray();
            if (start > static_cast<int64_t>(bytes.size())) return nullptr;
            size_t consumed = 0;
            auto record = Read<T>(std::span(bytes).subspan(static_cast<size_t>(start)), &consumed);
            if (!record) return nullptr;
            ms.SetPosition(start + static_cast<int64_t>(consumed));
            ms.Close();
            return record;
        } catch (...) {
            return nullptr;
        }
    }

    // 0 after writing data's stream as the whole file at path (created or replaced); -1 on any failure.
    template <class T> static int SaveToBinary(const T& data, const std::string& path) {
        auto bytes = ConvertToBytes(data);
        return bytes && Nrbf::WriteWholeFile(path, *bytes) ? 0 : -1;
    }

    template <class T> static std::shared_ptr<T> LoadFromBinary(const std::string& path) {
        auto bytes = Nrbf::ReadWholeFile(path);
        return bytes ? ConvertFromBytes<T>(*bytes) : nullptr;
    }

private:
    template <class T> static std::shared_ptr<T> Read(std::span<const uint8_t> bytes, size_t* consumed) {
        try {
            std::optional<Nrbf::Graph> graph = Nrbf::Graph::Parse(bytes, consumed);
            if (!graph) return nullptr;
            Nrbf::Binder binder(*graph);
            return Nrbf::BindRecord<T>(binder, graph->RootId());
        } catch (...) {
            return nullptr;
        }
    }
};

} // namespace ChangeList
