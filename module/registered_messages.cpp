// The module's registered messages for programs that use its dialog and pad
// without the module itself (the module defines them beside its
// application object).
#include "module/registered_messages.h"

MODULE_DEFINE_REGISTERED_MESSAGES();
