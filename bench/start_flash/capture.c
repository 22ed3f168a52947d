/* Grabs the whole X screen as fast as the server gives it, for a given number of seconds, and
 * prints one line per picture: milliseconds since the start, then the picture as 32x18 cells, each
 * the mean brightness (0-255) of every 8th pixel in it. Used to see what a start of the app shows,
 * frame by frame, under Xvfb. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 3.0;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    const double start = now_ms();
    while (now_ms() - start < seconds * 1000.0) {
        XImage* img = XGetImage(d, root, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
        const double t = now_ms() - start;
        if (!img) continue;
        enum { kW = 32, kH = 18 };
        unsigned long long sum[kW * kH] = {0}, n[kW * kH] = {0};
        for (int y = 0; y < a.height; y += 8)
            for (int x = 0; x < a.width; x += 8) {
                const unsigned long p = XGetPixel(img, x, y);
                const int cell = (y * kH / a.height) * kW + x * kW / a.width;
                sum[cell] += ((p >> 16) & 255) * 3 + ((p >> 8) & 255) * 6 + (p & 255);
                n[cell] += 10;
            }
        printf("%.1f", t);
        for (int c = 0; c < kW * kH; ++c) printf(" %.1f", n[c] ? (double)sum[c] / (double)n[c] : 0.0);
        printf("\n");
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return 0;
}
