#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace guitest
{
/// One top-level window that was mapped on the display.
struct MappedWindow
{
    unsigned long id = 0;
    std::string name;
};

/// A client of the test's X display ($DISPLAY, normally from xvfb-run) that records every
/// top-level window mapped from its construction on, and reads window geometry and pixels.
/// Recording starts before the constructor returns, so nothing mapped afterwards is missed.
class XSession
{
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    /// False when no display could be opened (the tests then fail with this reason).
    bool Connected() const;

    /// Every top-level window mapped so far, in order.
    std::vector<MappedWindow> Mapped() const;
    /// Returns once every event the server sent so far has been recorded.
    void Settle();
    /// Waits until a window with this name has been mapped; 0 on time-out.
    unsigned long WaitForMapped(const std::string& name, std::chrono::milliseconds timeout);

    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    /// Position on the root window and size; all zero when the window is gone.
    Geometry GetGeometry(unsigned long window) const;
    Geometry ScreenSize() const;
    /// Whether the window exists and is mapped (shown on the screen).
    bool Viewable(unsigned long window) const;
    /// Asks the window to close the way a window manager's close does (WM_DELETE_WINDOW); the
    /// application sees its close button pressed.
    void RequestClose(unsigned long window) const;

    /// The window's pixels as 0xRRGGBB, row by row; empty when the window cannot be read.
    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb;
        std::uint32_t At(int x, int y) const { return rgb.at((size_t)y * (size_t)width + (size_t)x); }
    };
    Pixels Capture(unsigned long window) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
}  // namespace guitest
