// SPDX-License-Identifier: GPL-3.0-or-later
/* Small X11 helper for the end-to-end tests, driven by tests/e2e/xsession.py.
 *
 *   fm_e2e_xhelper pattern X Y W H [TITLE] [--override]
 *       Shows a window at X,Y whose client area is W x H and filled with the test
 *       pattern (the same function as xsession.pattern_pixel). Prints "ready 0xID"
 *       once it is exposed and "press X Y BUTTON" for every button press, so a test
 *       can tell that a click reached it. Ends on WM_DELETE_WINDOW or when killed.
 *   fm_e2e_xhelper grab
 *       Grabs Control+F12 on the root window, as another hot-key program would,
 *       prints "grabbed" (or "failed") and keeps the grab until killed.
 *   fm_e2e_xhelper close 0xID
 *       Asks a window to close politely (WM_DELETE_WINDOW), like a close box.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include "pixel_masks.h"

// Costs one round trip per name. The server creates an atom that doesn't exist yet (only_if_exists
// is 0), so XCB_ATOM_NONE comes back only when the request gets no reply.
static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    free(r);
    return a;
}

/* Keep in step with pattern_pixel() in xsession.py. */
static void pattern_pixel(int x, int y, int* r, int* g, int* b)
{
    // Cells are 8 x 8 pixels: one cell to the right adds 1 to the index, one cell down adds 5, and
    // the colours repeat after 61. Pixel (16, 8) gives 2 + 5 = 7, hence r = 270 & 255 = 14, g =
    // 684 & 255 = 172, b = 571 & 255 = 59.
    int i = ((x >> 3) + (y >> 3) * 5) % 61;
    *r = (i * 37 + 11) & 255;
    *g = (i * 91 + 47) & 255;
    *b = (i * 53 + 200) & 255;
}

// The screen holds only the id of its root visual; paint() needs the colour masks, so the visuals
// of each depth are searched for that id.
static xcb_visualtype_t* root_visual(xcb_screen_t* screen)
{
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                return v.data;
    return NULL;
}

static int bits_per_pixel(const xcb_setup_t* setup, int depth)
{
    // Depth is not storage size: pixels of depth 24 commonly take 32 bits. The server's format
    // list decides, with 32 as the fallback for a depth it doesn't list.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth)
            return f.data->bits_per_pixel;
    return 32;
}

static void paint(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t w, xcb_gcontext_t gc, int width,
                  int height)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_visualtype_t* vis = root_visual(screen);
    int depth = screen->root_depth;
    int bpp = bits_per_pixel(setup, depth);
    int bytes = bpp / 8;
    uint32_t masks[3] = {vis->red_mask, vis->green_mask, vis->blue_mask};
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, rounded up to 16.
    int stride = (width * bytes + 3) & ~3;
    // The picture goes out in strips of at most 200000 bytes, because a core X11 request ends at
    // 262140. With a stride of 7680 that is 26 rows. A single row above the limit would give 0 and
    // the loop below would never advance, hence the minimum of 1.
    int rows = (int)(200000 / (stride ? stride : 1));
    if (rows < 1)
        rows = 1;
    uint8_t* buf = malloc((size_t)stride * (size_t)rows);
    if (!buf)
        return;
    for (int y0 = 0; y0 < height; y0 += rows) {
        // The last strip may be shorter: a height of 60 with 26 rows per strip goes out as 26, 26
        // and 8.
        int n = height - y0 < rows ? height - y0 : rows;
        // The pixel loop doesn't write the padding at the row ends, and malloc leaves it
        // undefined.
        memset(buf, 0, (size_t)stride * (size_t)n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < width; ++x) {
                int rgb[3];
                pattern_pixel(x, y0 + y, &rgb[0], &rgb[1], &rgb[2]);
                uint32_t px = 0;
                for (int k = 0; k < 3; ++k) {
                    int nb = mask_bits(masks[k]);
                    // Drops the low bits the channel has no room for, then moves the rest under
                    // its mask. For mask 0xF800 (5 bits, shift 11), 255 becomes 31 and then
                    // 0xF800.
                    px |= ((uint32_t)rgb[k] >> (8 - nb)) << mask_shift(masks[k]);
                }
                uint8_t* p = buf + (size_t)y * (size_t)stride + (size_t)x * (size_t)bytes;
                for (int k = 0; k < bytes; ++k) {
                    // Pixel bytes go out in the server's byte order, whatever this machine's is:
                    // for 4 bytes the shifts are 0, 8, 16, 24 when the least significant byte
                    // comes first, otherwise 24, 16, 8, 0.
                    int shift =
                        setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST ? 8 * k : 8 * (bytes - 1 - k);
                    p[k] = (uint8_t)(px >> shift);
                }
            }
        // xcb is done with the data when the call returns, so the next strip can reuse buf.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, (uint16_t)width, (uint16_t)n, 0, (int16_t)y0, 0,
                      (uint8_t)depth, (uint32_t)(stride * n), buf);
    }
    free(buf);
    // This sends the strips but doesn't wait for them to be drawn; run_pattern() makes the round
    // trip for that.
    xcb_flush(c);
}

static int run_pattern(xcb_connection_t* c, xcb_screen_t* screen, int argc, char** argv)
{
    if (argc < 6)
        return 2;
    int x = atoi(argv[2]), y = atoi(argv[3]), width = atoi(argv[4]), height = atoi(argv[5]);
    const char* title = "fm-pattern";
    int override = 0;
    // Title and flag may come in either order; of several titles the last one counts.
    for (int i = 6; i < argc; ++i) {
        if (strcmp(argv[i], "--override") == 0)
            override = 1;
        else
            title = argv[i];
    }
    xcb_window_t w = xcb_generate_id(c);
    // The values must follow the order of the XCB_CW bits, lowest first: background,
    // override-redirect, event mask.
    uint32_t values[3] = {screen->black_pixel, (uint32_t) override,
                          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                              XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)x, (int16_t)y, (uint16_t)width,
                      (uint16_t)height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        (uint32_t)strlen(title), title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_NAME"), utf8, 8,
                        (uint32_t)strlen(title), title);
    /* WM_NORMAL_HINTS: user-given position and size, fixed size, so the window manager
     * keeps the window where the test put it. */
    uint32_t hints[18] = {0};
    hints[0] = 1 | 2 | 4 | 8 | 16 | 32; /* USPosition USSize PPosition PSize PMinSize PMaxSize */
    hints[1] = (uint32_t)x;
    hints[2] = (uint32_t)y;
    hints[3] = (uint32_t)width;
    hints[4] = (uint32_t)height;
    hints[5] = hints[7] = (uint32_t)width;
    hints[6] = hints[8] = (uint32_t)height;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    xcb_atom_t protocols = intern(c, "WM_PROTOCOLS");
    xcb_atom_t del = intern(c, "WM_DELETE_WINDOW");
    // With this protocol listed, a window manager asks for the close by a client message, which
    // the loop below turns into a normal exit.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &del);
    uint32_t pid = (uint32_t)getpid();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, intern(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, w, 0, NULL);
    // Mapped only after the properties are set, so that a window manager finds title and hints
    // when it first handles the window.
    xcb_map_window(c, w);
    xcb_flush(c);

    int announced = 0;
    xcb_generic_event_t* ev;
    while ((ev = xcb_wait_for_event(c))) {
        // The top bit marks events made by SendEvent, as the WM_DELETE_WINDOW message is;
        // unmasked, it would match no case.
        switch (ev->response_type & 0x7f) {
        case XCB_EXPOSE: {
            xcb_expose_event_t* e = (xcb_expose_event_t*)ev;
            // count is the number of Expose events still to follow. Each paint covers the whole
            // area, so the last of a series is enough.
            if (e->count == 0) {
                /* Only what can be on the screen: a window far larger than it stays cheap. */
                paint(c, screen, w, gc, width < screen->width_in_pixels ? width : screen->width_in_pixels,
                      height < screen->height_in_pixels ? height : screen->height_in_pixels);
                /* A round trip makes sure the pixels are on the screen before "ready". */
                free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
                // Later exposures repaint but don't announce the window again.
                if (!announced) {
                    printf("ready 0x%x\n", w);
                    fflush(stdout);
                    announced = 1;
                }
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            xcb_button_press_event_t* e = (xcb_button_press_event_t*)ev;
            // Coordinates are relative to the window, not the screen, so they compare directly
            // with pattern positions.
            printf("press %d %d %d\n", e->event_x, e->event_y, e->detail);
            fflush(stdout);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            xcb_client_message_event_t* e = (xcb_client_message_event_t*)ev;
            if (e->type == protocols && e->data.data32[0] == del) {
                free(ev);
                return 0;
            }
            break;
        }
        default:
            break;
        }
        free(ev);
    }
    return 0;
}

static int run_grab(xcb_connection_t* c, xcb_screen_t* screen)
{
    xcb_key_symbols_t* syms = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms, 0xffc9 /* F12 */);
    xcb_keycode_t* numlock = xcb_key_symbols_get_keycode(syms, 0xff7f /* Num_Lock */);
    // The keycode list ends with 0, so a first entry of 0 means that no key produces F12.
    if (!codes || !codes[0]) {
        puts("failed");
        return 1;
    }
    // Num Lock has no fixed modifier. The mapping has eight rows of keycodes_per_modifier entries,
    // and row m stands for bit 1 << m: found in row 4, the mask is 16.
    uint16_t numlock_mask = 0;
    xcb_get_modifier_mapping_reply_t* mm =
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), NULL);
    if (mm && numlock) {
        xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(mm);
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < mm->keycodes_per_modifier; ++k)
                if (map[m * mm->keycodes_per_modifier + k] == numlock[0])
                    numlock_mask = (uint16_t)(1 << m);
    }
    free(mm);
    // A key grab matches the exact modifier state, so Control+F12 needs its own grab for each
    // combination of Caps Lock and Num Lock.
    uint16_t locks[4] = {0, XCB_MOD_MASK_LOCK, numlock_mask, (uint16_t)(numlock_mask | XCB_MOD_MASK_LOCK)};
    int ok = 1;
    for (int i = 0; i < 4; ++i) {
        // Without a Num Lock modifier, entries 2 and 3 would repeat 0 and 1.
        if (i >= 2 && !numlock_mask)
            break;
        // The check waits for the server's answer; a combination already grabbed by another client
        // comes back as an error. One refusal makes the result "failed", though the remaining
        // combinations are still tried.
        xcb_generic_error_t* err = xcb_request_check(
            c, xcb_grab_key_checked(c, 0, screen->root, (uint16_t)(XCB_MOD_MASK_CONTROL | locks[i]), codes[0],
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (err)
            ok = 0;
        free(err);
    }
    free(codes);
    free(numlock);
    xcb_key_symbols_free(syms);
    puts(ok ? "grabbed" : "failed");
    fflush(stdout);
    xcb_generic_event_t* ev;
    // The grabs last as long as the connection, so the loop keeps the process alive, and prints
    // "key" for each press that arrives.
    while ((ev = xcb_wait_for_event(c))) {
        if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
            puts("key");
            fflush(stdout);
        }
        free(ev);
    }
    return 0;
}

static int run_close(xcb_connection_t* c, const char* id)
{
    // Base 0 accepts the 0x form that "ready" prints as well as decimal.
    xcb_window_t w = (xcb_window_t)strtoul(id, NULL, 0);
    xcb_client_message_event_t e;
    memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = intern(c, "WM_PROTOCOLS");
    e.data.data32[0] = intern(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it selected.
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, (const char*)&e);
    // Waits until the server has processed the event before main() disconnects.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    return 0;
}

/* Exits 0 when a compositing manager holds the screen's _NET_WM_CM_S0 selection. */
static int run_composited(xcb_connection_t* c)
{
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, intern(c, "_NET_WM_CM_S0")), NULL);
    // No reply counts as no compositing manager.
    int owned = r && r->owner != XCB_NONE;
    free(r);
    return owned ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s pattern X Y W H [TITLE] [--override] | grab | close ID | composited\n",
                argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    // xcb_connect() doesn't return NULL on failure but a connection in an error state, so this is
    // the test to make.
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "cannot open display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Stays 2, the usage status, for an unknown mode or for "close" without an ID.
    int rc = 2;
    if (strcmp(argv[1], "pattern") == 0)
        rc = run_pattern(c, screen, argc, argv);
    else if (strcmp(argv[1], "grab") == 0)
        rc = run_grab(c, screen);
    else if (strcmp(argv[1], "close") == 0 && argc > 2)
        rc = run_close(c, argv[2]);
    else if (strcmp(argv[1], "composited") == 0)
        rc = run_composited(c);
    xcb_disconnect(c);
    return rc;
}
