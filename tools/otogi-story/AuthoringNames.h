#pragma once

// The names authors give the page script's commands in script.txt ("text", "if_in_area"),
// as the story builder knows them: the table is written at build time from the builder's
// own, so the tool and the builder never tell different names.

#include <vector>

namespace story {

struct AuthoringName {
    int number;
    const char* name;      // as written in script.txt
    const char* signature; // what follows the name ("OBJECT NUMBER NUMBER"); empty if nothing
    // The builder's kinds of the values, one letter each ("o" object, "e" event, "f" number,
    // ...; "E" one or more events; a trailing "*" repeats the letter before it), which the
    // tests hold against the linter's own table.
    const char* kinds;
};

// In number order.
const std::vector<AuthoringName>& authoringNames();
// None for a number no author can write.
const AuthoringName* findAuthoringName(int number);

} // namespace story
