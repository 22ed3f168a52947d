/* Watches a strip of the X framebuffer for a stimulus onset, answers with an XTest key press a
 * known delay later, and logs both times (CLOCK_MONOTONIC, ns) one trial per line:
 *   onset_ns press_ns
 * usage: probe STRIP_Y STRIP_H KEYSYM TRIALS SEED IDLE_SECONDS ACCENT_RRGGBB
 * The onset is the first poll of the strip that differs from the picture without a stimulus; what
 * it cannot see is the display's scan-out (there is none on a virtual framebuffer). */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void sleep_until(int64_t ns) {
    for (;;) {
        int64_t left = ns - now_ns();
        if (left <= 0) return;
        if (left > 2000000) {
            struct timespec s = {0, (long)(left - 1000000)};
            nanosleep(&s, NULL);
        }
    }
}

/* Pixels of the strip that differ clearly from the reference. */
static long differing(XImage* a, XImage* ref) {
    long n = 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x) {
            unsigned long p = XGetPixel(a, x, y), q = XGetPixel(ref, x, y);
            int d = abs((int)(p & 0xff) - (int)(q & 0xff)) + abs((int)((p >> 8) & 0xff) - (int)((q >> 8) & 0xff)) +
                    abs((int)((p >> 16) & 0xff) - (int)((q >> 16) & 0xff));
            if (d > 60) ++n;
        }
    return n;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: probe STRIP_Y STRIP_H KEYSYM TRIALS SEED IDLE_SECONDS ACCENT_RRGGBB\n");
        return 2;
    }
    const int stripY = atoi(argv[1]), stripH = atoi(argv[2]);
    const KeySym sym = XStringToKeysym(argv[3]);
    const int trials = atoi(argv[4]);
    srand((unsigned)atoi(argv[5]));
    const double idleSeconds = argc > 6 ? atof(argv[6]) : 20.0;
    const unsigned long gate = argc > 7 ? strtoul(argv[7], NULL, 16) : 0;
    const int gateR = (int)((gate >> 16) & 0xff), gateG = (int)((gate >> 8) & 0xff), gateB = (int)(gate & 0xff);
    Display* d = XOpenDisplay(NULL);
    if (!d) return fprintf(stderr, "probe: no X display\n"), 1;
    const Window root = DefaultRootWindow(d);
    const int width = DisplayWidth(d, DefaultScreen(d));
    const KeyCode key = XKeysymToKeycode(d, sym);
    XTestFakeMotionEvent(d, -1, width / 2, stripY + 200, CurrentTime);  // focus follows the pointer
    XFlush(d);

    /* The task scene is on once its accent bar shows along the top edge; then the strip must
     * settle before it is the picture without a stimulus. */
    for (;;) {
        XImage* bar = XGetImage(d, root, width / 2 - 4, 2, 8, 2, AllPlanes, ZPixmap);
        const unsigned long p = XGetPixel(bar, 4, 0);
        XDestroyImage(bar);
        const int r = (int)((p >> 16) & 0xff), g = (int)((p >> 8) & 0xff), b = (int)(p & 0xff);
        if (abs(r - gateR) + abs(g - gateG) + abs(b - gateB) < 40) break;
        struct timespec s = {0, 5000000};
        nanosleep(&s, NULL);
    }
    struct timespec settle = {1, 500000000};
    nanosleep(&settle, NULL);
    const long threshold = 40;
    XImage* ref = XGetImage(d, root, 0, stripY, (unsigned)width, (unsigned)stripH, AllPlanes, ZPixmap);
    int done = 0;
    int64_t lastChange = now_ns();
    while (done < trials) {
        XImage* img = XGetImage(d, root, 0, stripY, (unsigned)width, (unsigned)stripH, AllPlanes, ZPixmap);
        const int64_t seen = now_ns();
        const long n = differing(img, ref);
        if (n < threshold) {
            XDestroyImage(img);
            if (seen - lastChange > (int64_t)(idleSeconds * 1e9)) break;
            continue;
        }
        /* Onset. The answer follows 200-800 ms later. */
        const int64_t onset = seen;
        XDestroyImage(img);
        const int64_t due = onset + (int64_t)(200 + rand() % 601) * 1000000;
        sleep_until(due);
        const int64_t press = now_ns();
        XTestFakeKeyEvent(d, key, True, CurrentTime);
        XFlush(d);
        XTestFakeKeyEvent(d, key, False, CurrentTime);
        XFlush(d);
        printf("%lld %lld\n", (long long)onset, (long long)press);
        fflush(stdout);
        ++done;
        /* Wait until the stimulus has gone and the strip has settled, then take it as the new
         * picture without a stimulus. */
        int64_t quietSince = 0;
        for (;;) {
            XImage* cur = XGetImage(d, root, 0, stripY, (unsigned)width, (unsigned)stripH, AllPlanes, ZPixmap);
            XImage* again = NULL;
            struct timespec s = {0, 20000000};
            nanosleep(&s, NULL);
            again = XGetImage(d, root, 0, stripY, (unsigned)width, (unsigned)stripH, AllPlanes, ZPixmap);
            const long moving = differing(cur, again);
            const long fromRef = differing(again, ref);
            XDestroyImage(cur);
            if (moving < 5 && fromRef < threshold) {
                if (!quietSince) quietSince = now_ns();
                if (now_ns() - quietSince > 150000000) {
                    XDestroyImage(ref);
                    ref = again;
                    break;
                }
            } else {
                quietSince = 0;
            }
            XDestroyImage(again);
            if (now_ns() - press > (int64_t)(idleSeconds * 1e9)) break;
        }
        lastChange = now_ns();
    }
    XCloseDisplay(d);
    return 0;
}
