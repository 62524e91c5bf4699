// Builds a query text: the api name, then "?" and the key=value pairs in insertion order joined by "&",
// each key and value percent-encoded as a URI query component.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZorvaHybrid {

class HttpRequestBuilder {
public:
    explicit HttpRequestBuilder(std::string apiName) : apiName(std::move(apiName)) {}

    // A missing value leaves the pair out; an empty one gives "key=". A key added twice raises
    // engine::ArgumentException.
    void AddURlParam(const std::string& name, const std::optional<std::string>& value);
    std::string GetUrlParam() const;

    // Every character but A-Z, a-z, 0-9, "-", "_", ".", "~" as "%" and two upper-case hex digits per
    // UTF-8 byte.
    static std::string Escape(const std::string& text);

    std::string apiName;
    // Made on the first pair.
    std::optional<std::vector<std::pair<std::string, std::string>>> urlParams;
};

} // namespace ZorvaHybrid
