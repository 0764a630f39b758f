#include "dialog/dialog.h"

namespace ostrevo {

// POSIX terminals pass UTF-8 through as bytes; there are no code pages to set.
void setupConsole() {}

}  // namespace ostrevo
