/*
 * Builds the command name table from the generated AuthoringNames.inc on first use and finds a
 * number in it by linear search.
 */
#include "AuthoringNames.h"

namespace story {

const std::vector<AuthoringName>& authoringNames() {
    static const std::vector<AuthoringName> names = {
#include "AuthoringNames.inc"
    };
    return names;
}

const AuthoringName* findAuthoringName(int number) {
    for (const auto& name : authoringNames()) {
        if (name.number == number) {
            return &name;
        }
    }
    return nullptr;
}

} // namespace story
