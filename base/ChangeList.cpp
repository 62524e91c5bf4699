/*
 * Builds the record of differences between two folders and its text form, leaving the text of each
 * collection to FileCollection.
 */
#include "base/ChangeList.h"

namespace ChangeList {

namespace {
// A null collection must be caught here, before Desc is called through the pointer.
std::string DescOf(const std::shared_ptr<FileCollection>& c) {
    return c ? c->Desc() : "[NULL]";
}
} // namespace

// Only Create gets a folder list; Delete and Modify pass nullopt there, which marks the list as
// absent, not empty.
ChangeList::ChangeList(NrbfText pf, NrbfText pt, NrbfTexts cfo, NrbfTexts cfi, NrbfTexts d, NrbfTexts m)
    : PathFrom(std::move(pf)), PathTo(std::move(pt)),
      Create(std::make_shared<FileCollection>(std::move(cfo), std::move(cfi), std::nullopt)),
      Delete(std::make_shared<FileCollection>(std::nullopt, std::move(d), std::nullopt)),
      Modify(std::make_shared<FileCollection>(std::nullopt, std::move(m), std::nullopt)) {}

ChangeList::ChangeList(NrbfText pf, NrbfText pt, std::shared_ptr<FileCollection> c,
                       std::shared_ptr<FileCollection> d, std::shared_ptr<FileCollection> m)
    : PathFrom(std::move(pf)), PathTo(std::move(pt)), Create(std::move(c)), Delete(std::move(d)),
      Modify(std::move(m)) {}

std::string ChangeList::Desc() const {
    return "Create " + DescOf(Create) + "\nDelete " + DescOf(Delete) + "\nModify " + DescOf(Modify);
}

} // namespace ChangeList
