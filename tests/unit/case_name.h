#pragma once

#include <cctype>
#include <string>

// A test name for a table row with this label: letters, digits and underscores.
inline std::string caseName(const char *label)
{
    std::string name(label);
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}
