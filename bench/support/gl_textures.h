// What a benchmark reads of the GL it drew with.
#pragma once

namespace bench {

// Texture names in use in the current context. Names are handed out in rising order, and the
// programs measured delete none, so every name below the next one is counted.
int GlTexturesInUse();

}  // namespace bench
