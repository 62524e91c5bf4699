// A web form of text fields, posted as application/x-www-form-urlencoded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

// Fields keep the order in which they were added; a name may appear more than once.
class WebForm {
public:
    void AddField(std::string name, std::string value);
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }
    // "name=value" pairs joined by "&", names and values percent-encoded (RFC 3986 unreserved kept).
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

} // namespace engine
