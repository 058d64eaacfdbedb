// fv_xclose TITLE: sends the delete-window request to every top-level
// window whose title begins with TITLE, as the close button of a window
// manager does. Exit 0 when one was asked, 1 when none has that title or
// there is no display, 2 for a wrong command line.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string TitleOf(Display* display, Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return std::string();
    std::string title(name);
    XFree(name);
    return title;
}

// Asks the window and its descendants (SDL's windows are the root's
// children without a window manager; with one they are deeper).
int Close(Display* display, Window window, const std::string& prefix, Atom protocols,
          Atom deleteWindow) {
    int asked = 0;
    if (TitleOf(display, window).compare(0, prefix.size(), prefix) == 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(display, window, False, NoEventMask, &event) != 0) ++asked;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i)
            asked += Close(display, children[i], prefix, protocols, deleteWindow);
        if (children != nullptr) XFree(children);
    }
    return asked;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0)) {
        std::printf("usage: fv_xclose TITLE\n  closes the windows whose title begins with TITLE\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: fv_xclose TITLE\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "fv_xclose: no display to open\n");
        return 1;
    }
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const int asked = Close(display, DefaultRootWindow(display), argv[1], protocols, deleteWindow);
    XSync(display, False);
    XCloseDisplay(display);
    if (asked == 0) {
        std::fprintf(stderr, "fv_xclose: no window titled \"%s...\"\n", argv[1]);
        return 1;
    }
    std::printf("fv_xclose: asked %d window(s) to close\n", asked);
    return 0;
}
