// An image: either an RGBA bitmap of whole pixels shown at a size in points, or a drawing
// handler run at paint time into whatever rectangle the image is drawn in (vector images such as
// the menu-bar icon). Image is a cheap handle; copies share the pixels. A default-constructed
// Image is "no image". Bitmaps come from the installed platform's text engine, which holds their
// pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Color.h"
#include "Geometry.h"

namespace tk {

class Canvas;

class Image {
public:
    // Called with the canvas and the destination rectangle, in a space with y up (origin at
    // the rectangle's bottom-left), like the platform's image drawing handlers.
    using DrawHandler = std::function<void(Canvas&, const Rect&)>;

    Image();
    // A transparent bitmap of pixelWidth × pixelHeight pixels, shown at that many points.
    static Image bitmap(int pixelWidth, int pixelHeight);
    // An image drawn on demand at its point size.
    static Image drawn(Size points, DrawHandler handler);
    // Parses SVG text and renders it into a pixelWidth × pixelHeight bitmap with anti-aliasing;
    // no image when the document does not parse.
    static Image fromSVG(std::string_view svgText, int pixelWidth, int pixelHeight);

    explicit operator bool() const { return impl_ != nullptr; }
    bool isBitmap() const;

    Size size() const; // points
    void setSize(Size points);
    int pixelWidth() const;  // 0 for a drawn image
    int pixelHeight() const; // 0 for a drawn image

    bool isTemplate() const;
    void setTemplate(bool isTemplate);

    // Bitmaps only: the pixel at (x, y), y down from the top row; straight alpha.
    Color pixel(int x, int y) const;
    // Bitmaps only: paints into the pixels; the canvas is y down, one unit per pixel.
    void paint(const std::function<void(Canvas&)>& draw);
    // Renders a drawn image (or scales a bitmap) into a new bitmap of the given pixel size.
    Image rasterized(int pixelWidth, int pixelHeight) const;
    // Writes a bitmap as PNG; false when it cannot.
    bool writePNG(const std::string& path) const;

    const DrawHandler* drawHandler() const;
    // Identity of the shared pixels, for caches and tests.
    const void* identity() const { return impl_.get(); }

    // What an image holds: its point size, template flag and, for drawn images, the handler.
    // Backends subclass it for bitmaps, whose pixels they keep.
    struct Impl {
        virtual ~Impl() = default;
        Size points;
        DrawHandler handler;
        bool isTemplate = false;
        // Bitmaps only (0 pixels wide for anything else); reads are within the pixels.
        virtual int pixelWidth() const { return 0; }
        virtual int pixelHeight() const { return 0; }
        virtual Color pixel(int, int) const { return Color::clear(); }
        virtual void paint(const std::function<void(Canvas&)>&) {}
        virtual bool writePNG(const std::string&) const { return false; }
    };
    const std::shared_ptr<Impl>& impl() const { return impl_; }

private:
    explicit Image(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

} // namespace tk
