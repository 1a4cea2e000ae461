#pragma once
// Composes a multi-line description of an object's properties for logs: one line per property, the
// names padded so all values start in one column, optional name prefixes for nested groups, empty
// separator lines, and tabs in front for embedding in an outer description. Text only.
//
//   <tabs><prefixes><name><padding> : <value>      lines joined by "\n", none at the end

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorin {

class PropertiesDescriptionBuilder {
public:
    int indentation = 0;  // tab characters in front of every property line

    // The value's description, or "no value".
    void addPropertyNamed(std::string_view name, const std::optional<std::string>& valueDescription);
    // Any value that can be written to a stream (booleans as "true"/"false"); an empty optional
    // gives "no value".
    template <typename T>
    void addProperty(std::string_view name, const T& value) {
        if constexpr (requires { value.has_value(); *value; }) {
            if (!value.has_value()) {
                addPropertyNamed(name, std::nullopt);
            } else {
                addProperty(name, *value);
            }
        } else {
            std::ostringstream text;
            text << std::boolalpha << value;
            addPropertyNamed(name, text.str());
        }
    }
    void addPropertyNamedBase2Size(std::string_view name, std::int64_t byteCount);   // "1.5 MB" (1024)
    void addPropertyNamedBase10Size(std::string_view name, std::int64_t byteCount);  // "1.5 MB" (1000)
    void addPropertyNamedBool(std::string_view name, bool value);                    // "YES" / "NO"
    void addSeparator();
    void pushPrefix(std::string_view prefix);
    void popPrefix();  // the stack must not be empty

    std::string buildDescription() const;

private:
    struct Item {
        std::string name;
        std::string valueDescription;
        bool isSeparator = false;
        std::vector<std::string> prefixes;
    };

    void addItem(std::string_view name, std::string valueDescription);

    std::vector<std::string> prefixes_;
    std::vector<Item> items_;
};

}  // namespace quorin
