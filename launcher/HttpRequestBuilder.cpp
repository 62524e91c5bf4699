/*
 * Collects key and value pairs for one api name and turns them into a query text on demand.
 * AddURlParam stores the raw text and GetUrlParam escapes it only while joining, so values must be
 * added unescaped or their "%" would be encoded again.
 */
#include "launcher/HttpRequestBuilder.h"

#include "engine/core/Errors.h"

namespace ZorvaHybrid {

void HttpRequestBuilder::AddURlParam(const std::string& name, const std::optional<std::string>& value) {
    if (!value) return;
    if (!urlParams) urlParams.emplace();
    // A linear search over a vector, which keeps the insertion order that a map would lose.
    for (const auto& [key, v] : *urlParams)
        if (key == name) throw engine::ArgumentException("An item with the same key has already been added. Key: " + name, "key");
    urlParams->emplace_back(name, *value);
}

std::string HttpRequestBuilder::GetUrlParam() const {
    std::string out = apiName;
    // Without pairs the bare api name comes back, with no trailing "?".
    if (!urlParams || urlParams->empty()) return out;
    out += "?";
    for (size_t i = 0; i < urlParams->size(); ++i) {
        if (i) out += "&";
        out += Escape((*urlParams)[i].first) + "=" + Escape((*urlParams)[i].second);
    }
    return out;
}

std::string HttpRequestBuilder::Escape(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15 below: 0xC3 becomes "%C3",
    // and a space becomes "%20", not "+".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

} // namespace ZorvaHybrid
