// Linked into test programs that load pictures or fonts without making an SDL renderer (which
// would install the decoders itself): the SDL decoders, installed before main.
#include "platform/sdl/sdl_decoders.h"

namespace {
const bool installed = (qm::InstallSdlDecoders(), true);
}  // namespace
