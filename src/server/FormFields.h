#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

// The fields of an application/x-www-form-urlencoded body, in order, with
// '+' and %XX decoded; nothing for a body that is not such a form (a %
// without two hex digits, a field without a name). A field named twice is
// kept twice: the reader of the form decides what that means.
class FormFields {
public:
    static std::optional<FormFields> Parse(std::string_view body);

    // The field's value; nothing where it is absent.
    std::optional<std::string> Value(std::string_view name) const;
    // How many fields have this name.
    std::size_t Count(std::string_view name) const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace pelorin
