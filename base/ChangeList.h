// What was created, deleted and modified between two folders, a record of the build side; stored in
// MS-NRBF as "ChangeList.ChangeList". A missing collection is a null pointer.
#pragma once

#include "base/FileCollection.h"

#include <memory>
#include <string>

namespace ChangeList {

class ChangeList {
public:
    // Create holds the folders cfo and files cfi, Delete the files d, Modify the files m.
    ChangeList(NrbfText pf, NrbfText pt, NrbfTexts cfo, NrbfTexts cfi, NrbfTexts d, NrbfTexts m);
    ChangeList(NrbfText pf, NrbfText pt, std::shared_ptr<FileCollection> c, std::shared_ptr<FileCollection> d,
               std::shared_ptr<FileCollection> m);

    NrbfText PathFrom;
    NrbfText PathTo;
    std::shared_ptr<FileCollection> Create;
    std::shared_ptr<FileCollection> Delete;
    std::shared_ptr<FileCollection> Modify;

    // "Create {0}\nDelete {1}\nModify {2}" with each collection's Desc, or "[NULL]" for a missing one.
    std::string Desc() const;

private:
    ChangeList() = default;
    friend class NrbfAccess;
    static constexpr auto NrbfDescription() {
        return NrbfClass("ChangeList.ChangeList", FileCollection::kLibrary,
                         NrbfField("PathFrom", &ChangeList::PathFrom),
                         NrbfField("PathTo", &ChangeList::PathTo), NrbfField("Create", &ChangeList::Create),
                         NrbfField("Delete", &ChangeList::Delete), NrbfField("Modify", &ChangeList::Modify));
    }
};

} // namespace ChangeList
