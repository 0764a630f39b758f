// The console dialog: banner, the question cycle, printing of hits, farewell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/line_reader.h"
#include "console/output.h"

namespace ostrevo {

// Sets the console up for UTF-8 text in both directions (nothing to do where the terminal
// already speaks UTF-8).
void setupConsole();

// The keywords in a keyword answer: split at every run of ASCII commas, full-width commas and
// ASCII white space (blank, tab, LF, CR, FF), each piece trimmed, lower-cased and dropped when
// empty; order and repeats kept.
std::vector<std::string> splitKeywords(std::string_view answer);

// s with every control character except tab (C0, DEL and C1) shown as U+FFFD, so that text
// from files and file names cannot steer the terminal. Other bytes, valid or not, pass as
// they are.
std::string safeForTerminal(std::string_view s);

// Runs the whole dialog until the user leaves (or the input ends); returns the exit status.
int runDialog(console::LineReader& in, console::Output& out);

}  // namespace ostrevo
