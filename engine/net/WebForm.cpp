/*
 * Collects name and value pairs and joins them into one percent-encoded string, using libcurl for
 * the escaping.
 */
#include "engine/net/WebForm.h"

#include <curl/curl.h>

namespace engine {
namespace {
std::string Escape(const std::string& s) {
    // The result is null on failure, which turns into empty text; curl_free accepts null.
    char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}
} // namespace

void WebForm::AddField(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

std::string WebForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Each field adds at least "=", so only the first goes without a separator: a=1, b=2 gives
        // "a=1&b=2".
        if (!out.empty()) out += '&';
        out += Escape(name);
        out += '=';
        out += Escape(value);
    }
    return out;
}

} // namespace engine
