// ostrevo: searches the contents of local files for keywords, in a console dialog.
#include "console/line_reader.h"
#include "console/output.h"
#include "dialog/dialog.h"

int main() {
  ostrevo::setupConsole();
  ostrevo::console::LineReader in(ostrevo::console::standardInput());
  return ostrevo::runDialog(in, ostrevo::console::standardOutput());
}
