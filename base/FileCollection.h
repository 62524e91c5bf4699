// A set of folders, file names and extensions of the build side's change lists (ChangeList.h); stored in
// MS-NRBF as "ChangeList.FileCollection". A missing list is none; its entries may be none too.
#pragma once

#include "base/NrbfRecord.h"

#include <string>
#include <vector>

namespace ChangeList {

class FileCollection {
public:
    FileCollection(NrbfTexts fo, NrbfTexts fi, NrbfTexts e);

    NrbfTexts Folders;
    NrbfTexts Files;
    NrbfTexts Extensions;

    // "Folders:\n\t...\nFiles:\n\t...\nExtensions:\n\t..." with each list's entries joined by "\n\t".
    std::string Desc() const;
    // Appends each name not already in Files (exact comparison), in order; none or empty adds nothing.
    void AddFiles(const NrbfTexts& files);

    bool operator==(const FileCollection&) const = default;

private:
    FileCollection() = default;
    friend class NrbfAccess;
    static constexpr auto NrbfDescription() {
        return NrbfClass(
            "ChangeList.FileCollection", kLibrary, NrbfField("Folders", &FileCollection::Folders),
            NrbfField("Files", &FileCollection::Files), NrbfField("Extensions", &FileCollection::Extensions));
    }

public:
    // The library the change-list records are written under. They are read under any library: the build
    // side that writes them names its own.
    static constexpr NrbfLibrary kLibrary{"ZorvaBase, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
                                          LibraryMatch::Any};
};

} // namespace ChangeList
