/*
 * Makes filled manifest records for the package build. The constructors are private, so each Make
 * gets its object from the friend class NrbfAccess, sets the fields and returns it in a shared
 * pointer; the public accessors only read.
 */
#include "base/HybridManifest.h"

namespace ZorvaHybrid {

std::shared_ptr<HybridManifestItem> HybridManifestItem::Make(int32_t start, int32_t length) {
    auto item = ChangeList::NrbfAccess::New<HybridManifestItem>();
    item->_start = start;
    item->_length = length;
    return item;
}

std::shared_ptr<HybridManifest> HybridManifest::Make(int32_t lengthIn, std::optional<std::string> hashIn,
                                                     int32_t lengthOut, std::optional<std::string> hashOut,
                                                     int32_t version, Items metaItems, Items dataItems) {
    // Nothing is checked here: the caller must pass lengths, hashes and slices that belong
    // together.
    auto m = ChangeList::NrbfAccess::New<HybridManifest>();
    m->_lengthIn = lengthIn;
    m->_hashIn = std::move(hashIn);
    m->_lengthOut = lengthOut;
    m->_hashOut = std::move(hashOut);
    m->_version = version;
    m->_metaItems = std::move(metaItems);
    m->_dataItems = std::move(dataItems);
    return m;
}

} // namespace ZorvaHybrid
