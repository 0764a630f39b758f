#include <windows.h>

#include "dialog/dialog.h"

namespace ostrevo {

// UTF-8 both ways; the results are ignored, a console that refuses keeps its code page.
void setupConsole() {
  SetConsoleOutputCP(65001);
  SetConsoleCP(65001);
}

}  // namespace ostrevo
