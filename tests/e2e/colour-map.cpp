// colour-map.cpp: the game's element colours as its surface shows them, written for the desktop test.
#include "colour-map.h"

#include "sandbox.h"

void colour_map_print(std::FILE *output, const SDL_PixelFormat *format)
{
    std::fprintf(output, "masks 0x%04x 0x%04x 0x%04x\n", static_cast<unsigned>(format->Rmask),
                 static_cast<unsigned>(format->Gmask), static_cast<unsigned>(format->Bmask));
    for (const element &record : elements) {
        std::fprintf(output, "0x%04x %s\n", static_cast<unsigned>(record.color), sandbox_element_name_get(&record));
    }
}
