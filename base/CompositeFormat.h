// Composite formatting of texts: "{0}", "{1,-8}", "{2:X8}", with "{{" and "}}" for braces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The format with each item replaced by its argument (padded to the item's alignment; a format string is
// accepted and, the arguments being texts already, ignored). A malformed item or an index without an
// argument raises engine::FormatException.
std::string CompositeFormat(std::string_view format, const std::vector<std::string>& args);
