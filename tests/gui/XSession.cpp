/*
 * Implements guitest::XSession, a helper that watches the test's X display for windows being
 * mapped and answers questions about them. It opens two connections. One is handed to a background
 * watcher thread that drains MapNotify events from the root window and appends each window's id
 * and title to a list under a mutex. The other serves the test thread's direct queries: geometry,
 * viewability, close requests, screen size and pixel capture. The watcher signals a condition
 * variable after each recorded window and after each pass of its loop, which lets Settle and
 * WaitForMapped block until it has caught up.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace guitest
{
namespace
{
// The window's title: _NET_WM_NAME when set, else WM_NAME, whatever their text type (JUCE
// writes WM_NAME as UTF8_STRING, which XFetchName does not read).
std::string ReadTextProperty(Display* display, Window window, Atom property)
{
    std::string text;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length argument counts 4-byte units, so this reads up to 4096 bytes. The property is not
    // deleted, and any type is accepted, so UTF8_STRING and STRING both come back.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                           &remaining, &data) == Success &&
        data != nullptr)
    {
        // Only 8-bit data is taken as text. A property of another format, or a missing one, yields
        // an empty string.
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), items);
        // The buffer Xlib returned is freed whether or not its contents were used.
        XFree(data);
    }
    return text;
}

std::string WindowName(Display* display, Window window)
{
    // With False, XInternAtom creates the _NET_WM_NAME atom if the server does not know it yet.
    std::string name = ReadTextProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False));
    // An empty title counts as absent, so a window that sets only WM_NAME is still named.
    return name.empty() ? ReadTextProperty(display, window, XA_WM_NAME) : name;
}
}  // namespace

struct XSession::Impl
{
    Display* events = nullptr;   // owned by the watcher thread once it runs
    Display* queries = nullptr;  // used by the test thread
    std::thread watcher;
    // Starts true so the watcher loops from its first pass. The destructor clears it to stop the
    // thread.
    std::atomic<bool> running{true};
    // Guards mapped and rounds. It is mutable so the const Mapped can lock it.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<MappedWindow> mapped;
    unsigned long rounds = 0;  // passes of the watcher loop, each one draining the queue

    // Runs on the watcher thread until running turns false. Each pass drains every queued event,
    // records only MapNotify, then counts the pass and sleeps in poll.
    void Watch()
    {
        while (running)
        {
            // XPending flushes the connection and reports how many events are queued, so the inner
            // loop ends only when the queue is empty.
            while (XPending(events) > 0)
            {
                XEvent event;
                XNextEvent(events, &event);
                if (event.type != MapNotify)
                    continue;
                MappedWindow window;
                window.id = event.xmap.window;
                // The title is fetched once, when the map is seen, on the watcher's own
                // connection.
                window.name = WindowName(events, event.xmap.window);
                // The lock covers only the push and the notify, never the X calls above, so
                // readers are not held up by the server.
                std::lock_guard<std::mutex> lock(mutex);
                mapped.push_back(window);
                changed.notify_all();
            }
            {
                // Counting a pass only after the queue has emptied marks a complete drain, which
                // Settle relies on.
                std::lock_guard<std::mutex> lock(mutex);
                ++rounds;
                changed.notify_all();
            }
            // poll returns early when the connection has data, so new events are read without
            // waiting out the 50 ms.
            pollfd fd{ConnectionNumber(events), POLLIN, 0};
            poll(&fd, 1, 50);  // wakes up for events, and regularly to see `running`
        }
    }
};

namespace
{
// Windows vanish while tests look at them; a failed request is an answer, not a reason to abort.
int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}
}  // namespace

XSession::XSession() : impl(std::make_unique<Impl>())
{
    // The handler applies to the whole process, so errors on either connection return to the
    // caller instead of ending the test.
    XSetErrorHandler(&IgnoreXErrors);
    impl->events = XOpenDisplay(nullptr);
    impl->queries = XOpenDisplay(nullptr);
    // If either connection fails, the session returns without a watcher thread. Connected then
    // reports false, and the destructor closes whichever connection did open.
    if (impl->events == nullptr || impl->queries == nullptr)
        return;
    // A bare X server knows the close protocol's atoms only once someone names them; a client
    // started later looks them up rather than creating them.
    XInternAtom(impl->queries, "WM_PROTOCOLS", False);
    XInternAtom(impl->queries, "WM_DELETE_WINDOW", False);
    // Syncing makes sure the server has created both atoms before any window is created.
    XSync(impl->queries, False);
    // SubstructureNotifyMask on the root delivers a MapNotify for every child of the root, that is
    // every top-level window.
    XSelectInput(impl->events, DefaultRootWindow(impl->events), SubstructureNotifyMask);
    XSync(impl->events, False);  // the server now reports every later map
    // The thread starts last, after all setup on the events connection. From here on only the
    // watcher uses events, which is why the test thread's calls all go through queries.
    impl->watcher = std::thread([this] { impl->Watch(); });
}

XSession::~XSession()
{
    // The flag is seen within one poll timeout of 50 ms. The thread is joined before its
    // connection is closed, so the watcher never reads a closed display.
    impl->running = false;
    if (impl->watcher.joinable())
        impl->watcher.join();
    if (impl->events != nullptr)
        XCloseDisplay(impl->events);
    if (impl->queries != nullptr)
        XCloseDisplay(impl->queries);
}

bool XSession::Connected() const
{
    return impl->events != nullptr && impl->queries != nullptr;
}

std::vector<MappedWindow> XSession::Mapped() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    return impl->mapped;
}

void XSession::Settle()
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    // Two more passes, not one: the pass running at this moment may have emptied the queue before
    // the latest events arrived, and only a pass that starts afterwards is sure to have read them.
    // For example, rounds 7 gives target 9. After 10 s the wait returns without reporting the
    // timeout.
    const unsigned long target = impl->rounds + 2;
    impl->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl->rounds >= target; });
}

unsigned long XSession::WaitForMapped(const std::string& name, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    unsigned long found = 0;
    // The predicate rescans the whole list on each wake-up. A window mapped before the call is
    // found at once, and when several windows share the name, the last one mapped wins.
    impl->changed.wait_for(lock, timeout,
                           [&]
                           {
                               for (const MappedWindow& window : impl->mapped)
                                   if (window.name == name)
                                       found = window.id;
                               return found != 0;
                           });
    return found;
}

XSession::Geometry XSession::GetGeometry(unsigned long window) const
{
    Geometry geometry;
    XWindowAttributes attributes;
    // A window that is gone fails here, its error is ignored, and the geometry stays all zero.
    if (!XGetWindowAttributes(impl->queries, window, &attributes))
        return geometry;
    Window child;
    // The attributes give a position relative to the parent, which may be a frame, so the origin
    // is translated into root coordinates.
    XTranslateCoordinates(impl->queries, window, DefaultRootWindow(impl->queries), 0, 0, &geometry.x,
                          &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

bool XSession::Viewable(unsigned long window) const
{
    XWindowAttributes attributes;
    // IsViewable means the window and all its ancestors are mapped, so a mapped child of an
    // unmapped window does not count.
    return XGetWindowAttributes(impl->queries, window, &attributes) && attributes.map_state == IsViewable;
}

void XSession::RequestClose(unsigned long window) const
{
    // Zeroed first, so the unused fields of the message are 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(impl->queries, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // Following the WM_PROTOCOLS convention, l[0] names the protocol and l[1] carries a timestamp.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(impl->queries, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The message is sent straight to the window with an empty event mask, so it goes to the
    // client that created the window.
    XSendEvent(impl->queries, window, False, NoEventMask, &event);
    // XSync makes sure the message has reached the server before the call returns.
    XSync(impl->queries, False);
}

XSession::Geometry XSession::ScreenSize() const
{
    Geometry geometry;
    // Only the size of the default screen is filled in; x and y stay 0.
    geometry.width = DisplayWidth(impl->queries, DefaultScreen(impl->queries));
    geometry.height = DisplayHeight(impl->queries, DefaultScreen(impl->queries));
    return geometry;
}

XSession::Pixels XSession::Capture(unsigned long window) const
{
    Pixels pixels;
    Geometry geometry = GetGeometry(window);
    // A window that is gone or has no area gives empty pixels, not an error.
    if (geometry.width <= 0 || geometry.height <= 0)
        return pixels;
    XImage* image = XGetImage(impl->queries, window, 0, 0, (unsigned)geometry.width,
                              (unsigned)geometry.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.width = geometry.width;
    pixels.height = geometry.height;
    pixels.rgb.reserve((size_t)geometry.width * (size_t)geometry.height);
    // Rows are stored one after another, top to bottom, which matches Pixels::At indexing y *
    // width + x.
    for (int y = 0; y < geometry.height; ++y)
        for (int x = 0; x < geometry.width; ++x)
            pixels.rgb.push_back((std::uint32_t)(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return pixels;
}
}  // namespace guitest
