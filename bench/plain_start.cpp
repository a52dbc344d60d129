// The plain program the start-up benchmarks (desktop_bench.cpp) set
// brenmoor beside: SDL2, cairo and pango and nothing of ours, so that its
// start (the libraries it loads included) is that of any such program.
//
//   bench_plain_start --window
//     an SDL2 window of the phone's size at scale 2, one frame painted with
//     cairo (a background and a line of text) put into the window's
//     surface, then asleep until an event; a byte on BRENMOOR_FIRST_FRAME_FD
//     once the frame is on the display, as brenmoor sends.
//   bench_plain_start --snapshot FILE.png
//     the same frame painted into an SDL surface and written to FILE.png,
//     as brenmoor --snapshot writes its first screen; the byte once it is
//     written.

#include "bench/PlainFirstFrame.h"
#include "bench/PlainPangoText.h"

#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr int kWidth = 640, kHeight = 1136;
constexpr double kScale = 2;

// A background and a line of text in the system font, into 32-bit pixels.
void paintFrame(void* pixels, int stride)
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, kWidth, kHeight, stride);
    cairo_surface_set_device_scale(surface, kScale, kScale);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_paint(cr);
    PangoContext* pango = benchsupport::plainPangoContext(cr);
    PangoLayout* layout = pango_layout_new(pango);
    PangoFontDescription* font = benchsupport::plainFont(17);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "行情 1801.25", -1);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, 10, 10);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    g_object_unref(pango);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

int window()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight, 0);
    SDL_Surface* shown = window ? SDL_GetWindowSurface(window) : nullptr;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shown || !frame)
        return 1;
    paintFrame(frame->pixels, frame->pitch);
    SDL_BlitSurface(frame, nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(window);
    if (!benchsupport::signalFirstFrame())
        return 1;
    SDL_Event event;
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_QUIT)
            break;
    return 0;
}

int snapshot(const char* path)
{
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!frame)
        return 1;
    paintFrame(frame->pixels, frame->pitch);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(frame->pixels), CAIRO_FORMAT_ARGB32, kWidth, kHeight, frame->pitch);
    bool written = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    SDL_FreeSurface(frame);
    if (!written || !benchsupport::signalFirstFrame())
        return 1;
    std::printf("%s\n", path);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--window")
        return window();
    if (argc == 3 && std::string_view(argv[1]) == "--snapshot")
        return snapshot(argv[2]);
    std::fputs("usage: bench_plain_start --window | --snapshot FILE.png\n", stderr);
    return 2;
}
