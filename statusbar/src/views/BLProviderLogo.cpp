#include "BLProviderLogo.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <string>
#include <unordered_map>

#include "Canvas.h"
#include "model/BLProviderMarks.h"
#include "platform/BLPlatformAccess.h"

namespace {

// Finished marks for the whole process, keyed by the mark drawn (never by the document's text:
// every unknown provider shares the default mark), colour and pixel size. The set of keys is
// small (eight marks, the palettes' colours, a few sizes), so nothing is evicted.
class LogoCache {
public:
    tk::Image find(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = images_.find(key);
        return found == images_.end() ? tk::Image() : found->second;
    }
    void store(const std::string& key, const tk::Image& image) {
        std::lock_guard lock(mutex_);
        images_[key] = image;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, tk::Image> images_;
};

LogoCache& logoCache() {
    static LogoCache cache; // created once, even when first used from several threads
    return cache;
}

std::string svgDocument(std::string_view pathData, double viewBox, int px) {
    const std::string side = std::to_string(px);
    const std::string box = std::to_string(static_cast<long long>(viewBox));
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      side + "\" height=\"" + side + "\" viewBox=\"0 0 " + box + " " + box +
                      "\"><path fill=\"#000000\" fill-rule=\"evenodd\" d=\"";
    svg += pathData;
    svg += "\"/></svg>";
    return svg;
}

} // namespace

tk::Image BLRenderMarkImage(std::string_view pathData, double viewBox,
                            const tk::OptionalColor& color, double size, int px) {
    if (px <= 0)
        return {};
    tk::Image mark = tk::Image::fromSVG(svgDocument(pathData, viewBox, px), px, px);
    if (!mark)
        return {};
    mark.setSize({size, size});

    tk::Image tinted = tk::Image::bitmap(px, px);
    const tk::Rect whole{0, 0, static_cast<double>(px), static_cast<double>(px)};
    tinted.paint([&](tk::Canvas& canvas) {
        tk::CanvasStateSaver saved(canvas);
        canvas.setHighQualityInterpolation(true);
        canvas.setCompositionMode(tk::CompositionMode::Copy);
        canvas.fillRect(whole, tk::Color::clear());
        canvas.setCompositionMode(tk::CompositionMode::SourceOver);
        canvas.drawImage(mark, whole, 1);
        // Every pixel takes the colour scaled by the mark's alpha there: a solid, anti-aliased
        // silhouette in the provider's accent.
        if (color) {
            canvas.setCompositionMode(tk::CompositionMode::SourceIn);
            canvas.fillRect(whole, *color);
        }
    });
    tinted.setSize({size, size});
    return tinted;
}

tk::Image BLProviderLogoImage(std::optional<std::string_view> provider,
                              const tk::OptionalColor& color, double size) {
    if (!(size > 0))
        return {};
    double scale = BLMainScreenScale();
    if (scale == 0)
        scale = 2;
    const int px = static_cast<int>(std::ceil(size * scale));
    const std::string_view name = BLProviderMarkKey(provider.value_or("CODEX"));
    const std::string key =
        std::string(name) + "|" + (color ? color->description() : "") + "|" + std::to_string(px);

    LogoCache& cache = logoCache();
    if (tk::Image cached = cache.find(key))
        return cached;
    tk::Image image =
        BLRenderMarkImage(BLProviderPathData(name), BLProviderViewBox(name), color, size, px);
    if (image)
        cache.store(key, image);
    return image;
}

tk::Image BLMenuBarMoonImage() {
    tk::Image moon = tk::Image::drawn({16, 16}, [](tk::Canvas& canvas, const tk::Rect& rect) {
        constexpr double pi = std::numbers::pi;
        const double r = std::min(rect.width(), rect.height()) / 2 - 1.4;
        const tk::Point c{rect.minX() + rect.width() * 0.5, rect.minY() + rect.height() * 0.5};
        const double k = 0.6 * r;

        tk::Path disc;
        disc.addEllipse({c.x - r, c.y - r, 2 * r, 2 * r});
        canvas.fillPath(disc, tk::Color::black().withAlpha(0.38));

        // The left half-disc and the right half of a narrower ellipse: the whole disc but for a
        // crescent on the right, where only the faint disc shows.
        tk::Path body;
        body.moveTo({c.x, c.y + r});
        body.addArc(c, r, pi / 2, 3 * pi / 2, false);
        body.moveTo({c.x, c.y - r});
        body.addEllipticalArc(c, k, r, 3 * pi / 2, pi / 2, false);
        body.close();
        canvas.fillPath(body, tk::Color::black(), tk::FillRule::NonZero);
    });
    moon.setTemplate(true);
    return moon;
}
