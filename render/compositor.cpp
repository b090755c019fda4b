#include "render/compositor.h"

#include "core/engine_state.h"

uint8_t RenderWindow(WindowRecord*) {
    // Nothing to compose until windows show layer sets.
    return 0;
}
