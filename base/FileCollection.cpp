/*
 * Writes the three lists out as text and merges new names into Files. A missing list reads as an
 * empty one, and Files is created only when there are names to add.
 */
#include "base/FileCollection.h"

#include <algorithm>

namespace ChangeList {

namespace {
std::string Join(const NrbfTexts& list) {
    std::string out;
    if (!list) return out;
    for (size_t i = 0; i < list->size(); ++i) {
        if (i) out += "\n\t";
        // A missing entry adds no text but keeps its separator: a, none, b gives "a\n\t\n\tb".
        if ((*list)[i]) out += *(*list)[i];
    }
    return out;
}
} // namespace

FileCollection::FileCollection(NrbfTexts fo, NrbfTexts fi, NrbfTexts e)
    : Folders(std::move(fo)), Files(std::move(fi)), Extensions(std::move(e)) {}

std::string FileCollection::Desc() const {
    return "Folders:\n\t" + Join(Folders) + "\nFiles:\n\t" + Join(Files) + "\nExtensions:\n\t" +
           Join(Extensions);
}

void FileCollection::AddFiles(const NrbfTexts& files) {
    if (!files || files->empty()) return;
    if (!Files) Files.emplace();
    // The search covers names added by this same loop, so a name given twice is added once.
    for (const auto& name : *files)
        if (std::find(Files->begin(), Files->end(), name) == Files->end()) Files->push_back(name);
}

} // namespace ChangeList
