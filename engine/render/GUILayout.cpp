/*
 * Appends labels to one process-wide list that grows until ResetForTests empties it.
 */
#include "engine/render/GUILayout.h"

namespace engine::render {
namespace {
std::vector<std::string>& Labels() {
    static std::vector<std::string> labels;
    return labels;
}
} // namespace

void GUILayout::Label(const std::string& text) {
    Labels().push_back(text);
}
// A live reference: later Label calls show through it and may invalidate its iterators.
const std::vector<std::string>& GUILayout::labels() {
    return Labels();
}
void GUILayout::ResetForTests() {
    Labels().clear();
}

} // namespace engine::render
