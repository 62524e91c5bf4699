// The record of one version of the game-code package: length and MD5 text of the plain data (In) and of
// the data encrypted with the package cipher (Out), a version, and the slices of the plain data that hold
// the supplementary metadata images and the code modules, in load order. Records are made by decoding
// their stored form (ChangeList::BinarySerializer); only the package build makes new ones.
#pragma once

#include "base/NrbfRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZorvaHybrid {

// The library both classes are stored under, as the package build's serializer names it.
inline constexpr std::string_view kManifestLibrary =
    "ZorvaHybrid, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// One slice of the plain package data.
class HybridManifestItem {
public:
    int32_t Start() const { return _start; }
    int32_t Length() const { return _length; }

    // For the package build.
    static std::shared_ptr<HybridManifestItem> Make(int32_t start, int32_t length);

private:
    HybridManifestItem() = default;
    friend class ChangeList::NrbfAccess;
    static constexpr auto NrbfDescription() {
        return ChangeList::NrbfClass("ZorvaHybrid.HybridManifestItem", kManifestLibrary,
                                     ChangeList::NrbfField("_start", &HybridManifestItem::_start),
                                     ChangeList::NrbfField("_length", &HybridManifestItem::_length));
    }

    int32_t _start = 0;
    int32_t _length = 0;
};

class HybridManifest {
public:
    using Items = ChangeList::NrbfRecords<HybridManifestItem>;

    int32_t LengthIn() const { return _lengthIn; }
    const std::optional<std::string>& HashIn() const { return _hashIn; }
    int32_t LengthOut() const { return _lengthOut; }
    const std::optional<std::string>& HashOut() const { return _hashOut; }
    int32_t Version() const { return _version; }
    // A missing array is none; an element may be a null pointer.
    const Items& MetaItems() const { return _metaItems; }
    const Items& DataItems() const { return _dataItems; }

    // For the package build.
    static std::shared_ptr<HybridManifest> Make(int32_t lengthIn, std::optional<std::string> hashIn,
                                                int32_t lengthOut, std::optional<std::string> hashOut,
                                                int32_t version, Items metaItems, Items dataItems);

private:
    HybridManifest() = default;
    friend class ChangeList::NrbfAccess;
    static constexpr auto NrbfDescription() {
        using M = HybridManifest;
        return ChangeList::NrbfClass(
            "ZorvaHybrid.HybridManifest", kManifestLibrary, ChangeList::NrbfField("_lengthIn", &M::_lengthIn),
            ChangeList::NrbfField("_hashIn", &M::_hashIn),
            ChangeList::NrbfField("_lengthOut", &M::_lengthOut),
            ChangeList::NrbfField("_hashOut", &M::_hashOut), ChangeList::NrbfField("_version", &M::_version),
            ChangeList::NrbfField("_metaItems", &M::_metaItems),
            ChangeList::NrbfField("_dataItems", &M::_dataItems));
    }

    int32_t _lengthIn = 0;
    std::optional<std::string> _hashIn;
    int32_t _lengthOut = 0;
    std::optional<std::string> _hashOut;
    int32_t _version = 0;
    Items _metaItems;
    Items _dataItems;
};

} // namespace ZorvaHybrid
