// SPDX-License-Identifier: GPL-3.0-or-later
/* Every frame of an animated GIF as giflib composes it, for the recording tests.
 *
 *   fm_e2e_gifframes FILE.gif OUT
 *       Writes to OUT: "W H N\n", then per frame "DELAY\n" (hundredths of a second)
 *       followed by W*H*3 bytes of RGB, the whole picture after that frame is drawn
 *       over the ones before (disposal 0/1 keeps, 2 clears to the background, 3 goes
 *       back; transparent pixels keep what is beneath). Exit 1 on a decoding error.
 */
#include <gif_lib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: fm_e2e_gifframes FILE.gif OUT\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        fprintf(stderr, "giflib: %s\n", GifErrorString(gif ? gif->Error : error));
        return 1;
    }
    const int w = gif->SWidth, h = gif->SHeight;
    const size_t size = (size_t)w * (size_t)h * 3;
    unsigned char* canvas = calloc(size, 1);
    unsigned char* saved = calloc(size, 1);
    FILE* out = fopen(argv[2], "wb");
    if (!canvas || !saved || !out)
        return 1;
    fprintf(out, "%d %d %d\n", w, h, gif->ImageCount);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage* image = &gif->SavedImages[i];
        GraphicsControlBlock gcb = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = image->ImageDesc.ColorMap ? image->ImageDesc.ColorMap : gif->SColorMap;
        if (!map) {
            fprintf(stderr, "frame %d has no colour table\n", i);
            return 1;
        }
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            memcpy(saved, canvas, size);
        const GifImageDesc* d = &image->ImageDesc;
        for (int y = 0; y < d->Height; ++y) {
            for (int x = 0; x < d->Width; ++x) {
                const int px = d->Left + x, py = d->Top + y;
                const int index = image->RasterBits[y * d->Width + x];
                if (px >= w || py >= h || index == gcb.TransparentColor || index >= map->ColorCount)
                    continue;
                unsigned char* p = canvas + ((size_t)py * (size_t)w + (size_t)px) * 3;
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
            }
        }
        fprintf(out, "%d\n", gcb.DelayTime);
        fwrite(canvas, 1, size, out);
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = d->Top; y < d->Top + d->Height && y < h; ++y)
                memset(canvas + ((size_t)y * (size_t)w + (size_t)d->Left) * 3, 0,
                       (size_t)(d->Left + d->Width > w ? w - d->Left : d->Width) * 3);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            memcpy(canvas, saved, size);
        }
    }
    fclose(out);
    free(canvas);
    free(saved);
    DGifCloseFile(gif, &error);
    return 0;
}
