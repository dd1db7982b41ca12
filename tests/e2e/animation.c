// SPDX-License-Identifier: GPL-3.0-or-later
/* The scripted animation in an X11 window, for the recording tests and benchmarks.
 *
 *   fm_e2e_animation X Y W H FPS SECONDS
 *       Shows a W x H window (override-redirect, so exactly at X,Y) and draws frame n of
 *       the scripted animation at START + n / FPS seconds for SECONDS seconds, then
 *       keeps the last frame until killed. Frames are a function of the time: a late
 *       draw shows the frame due, never an older one. Prints
 *         "ready 0xID"            once the window is mapped,
 *         "start MONO REAL"       when frame 0 is on the screen (CLOCK_MONOTONIC and
 *                                 CLOCK_REALTIME, milliseconds),
 *         "end DRAWN LATE"        after the last frame (frames drawn, frames not drawn
 *                                 because the drawing ran late).
 *
 * The pixels are those of tests/support/ScriptedAnimation.h and scripted_animation.py:
 * keep the three in step.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

#include "pixel_masks.h"

static void colour_at(int frame, int width, int height, int x, int y, int rgb[3])
{
    static const int square[8][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
                                     {255, 0, 255}, {0, 255, 255}, {255, 153, 0}, {153, 0, 255}};
    if (y < 8 && x < 128) {
        int on = (frame >> (15 - x / 8)) & 1;
        rgb[0] = rgb[1] = rgb[2] = on ? 255 : 0;
        return;
    }
    int left = width > 64 ? (frame * 8) % (width - 64) : 0;
    int top = height > 64 ? (frame * 5) % (height - 64) : 0;
    if (x >= left && x < left + 64 && y >= top && y < top + 64) {
        memcpy(rgb, square[frame % 8], sizeof square[0]);
        return;
    }
    int cell = (x / 32 + y / 32) % 16;
    rgb[0] = 51 * (cell % 4 + 1);
    rgb[1] = 51 * (cell / 4 + 1);
    rgb[2] = 102;
}

static int64_t now_ms(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void sleep_until_ms(int64_t ms)
{
    struct timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, NULL) != 0) {
    }
}

struct target {
    xcb_connection_t* c;
    xcb_window_t w;
    xcb_pixmap_t pixmap; /* the next frame is drawn here first */
    xcb_gcontext_t gc;
    int width, height, depth, bytes, stride, rows, lsb;
    int shift[3], loss[3]; /* of each colour's mask */
    uint8_t* buf;
};

static void draw(struct target* t, int frame)
{
    for (int y0 = 0; y0 < t->height; y0 += t->rows) {
        int n = t->height - y0 < t->rows ? t->height - y0 : t->rows;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < t->width; ++x) {
                int rgb[3];
                colour_at(frame, t->width, t->height, x, y0 + y, rgb);
                uint32_t px = 0;
                for (int k = 0; k < 3; ++k)
                    px |= ((uint32_t)rgb[k] >> t->loss[k]) << t->shift[k];
                uint8_t* p = t->buf + (size_t)y * (size_t)t->stride + (size_t)x * (size_t)t->bytes;
                for (int k = 0; k < t->bytes; ++k)
                    p[k] = (uint8_t)(px >> (t->lsb ? 8 * k : 8 * (t->bytes - 1 - k)));
            }
        xcb_put_image(t->c, XCB_IMAGE_FORMAT_Z_PIXMAP, t->pixmap, t->gc, (uint16_t)t->width, (uint16_t)n, 0,
                      (int16_t)y0, 0, (uint8_t)t->depth, (uint32_t)(t->stride * n), t->buf);
    }
    /* The frame goes to the window in one request: a screen grab (another request) sees
     * the whole frame before or after, never half of it. */
    xcb_copy_area(t->c, t->pixmap, t->w, t->gc, 0, 0, 0, 0, (uint16_t)t->width, (uint16_t)t->height);
    /* A round trip: the frame is on the screen when this returns. */
    free(xcb_get_input_focus_reply(t->c, xcb_get_input_focus(t->c), NULL));
}

int main(int argc, char** argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: fm_e2e_animation X Y W H FPS SECONDS\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]), width = atoi(argv[3]), height = atoi(argv[4]);
    int fps = atoi(argv[5]);
    double seconds = atof(argv[6]);
    if (width < 1 || height < 1 || width > 8192 || height > 8192 || fps < 1 || fps > 120 || seconds < 0) {
        fprintf(stderr, "fm_e2e_animation: invalid arguments\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "fm_e2e_animation: no X display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    xcb_visualtype_t* vis = NULL;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem && !vis;
         xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) {
                vis = v.data;
                break;
            }
    if (!vis)
        return 1;

    struct target t = {0};
    t.c = c;
    t.width = width;
    t.height = height;
    t.depth = screen->root_depth;
    t.bytes = 4;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == t.depth)
            t.bytes = f.data->bits_per_pixel / 8;
    t.lsb = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    const uint32_t masks[3] = {vis->red_mask, vis->green_mask, vis->blue_mask};
    for (int k = 0; k < 3; ++k) {
        t.shift[k] = mask_shift(masks[k]);
        t.loss[k] = 8 - mask_bits(masks[k]);
    }
    t.stride = (width * t.bytes + 3) & ~3;
    t.rows = 200000 / t.stride > 0 ? 200000 / t.stride : 1;
    t.buf = calloc((size_t)t.stride, (size_t)t.rows);
    if (!t.buf)
        return 1;

    t.w = xcb_generate_id(c);
    uint32_t values[3] = {screen->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, t.w, screen->root, (int16_t)x, (int16_t)y, (uint16_t)width,
                      (uint16_t)height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const char* title = "fm-animation";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        (uint32_t)strlen(title), title);
    t.gc = xcb_generate_id(c);
    xcb_create_gc(c, t.gc, t.w, 0, NULL);
    t.pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, (uint8_t)t.depth, t.pixmap, t.w, (uint16_t)width, (uint16_t)height);
    xcb_map_window(c, t.w);
    xcb_flush(c);
    xcb_generic_event_t* ev;
    while ((ev = xcb_wait_for_event(c))) {
        int exposed = (ev->response_type & 0x7f) == XCB_EXPOSE;
        free(ev);
        if (exposed)
            break;
    }
    printf("ready 0x%x\n", t.w);
    fflush(stdout);

    draw(&t, 0);
    const int64_t start = now_ms(CLOCK_MONOTONIC);
    printf("start %lld %lld\n", (long long)start, (long long)now_ms(CLOCK_REALTIME));
    fflush(stdout);
    const int last = (int)(seconds * fps);
    int drawn = 1, late = 0, shown = 0;
    while (shown < last) {
        int next = shown + 1;
        sleep_until_ms(start + (int64_t)next * 1000 / fps);
        /* The frame due now: when drawing fell behind, the ones missed are not drawn. */
        int due = (int)((now_ms(CLOCK_MONOTONIC) - start) * fps / 1000);
        if (due > last)
            due = last;
        if (due > next) {
            late += due - next;
            next = due;
        }
        draw(&t, next);
        ++drawn;
        shown = next;
        while ((ev = xcb_poll_for_event(c)))
            free(ev);
    }
    printf("end %d %d\n", drawn, late);
    fflush(stdout);
    /* The last frame stays until the process is ended. */
    while ((ev = xcb_wait_for_event(c))) {
        int exposed = (ev->response_type & 0x7f) == XCB_EXPOSE;
        free(ev);
        if (exposed)
            draw(&t, shown);
    }
    return 0;
}
