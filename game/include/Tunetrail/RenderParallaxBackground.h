#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/ScaledCopy.h>
#include <Tunetrail/tunetrail_export.h>

#include <QPixmap>

#include <memory>
#include <vector>

namespace Playfield {
class GameBackground;
class GameBackgrounds;
class GameplayContext;
} // namespace Playfield

namespace Tunetrail {

// A background of image layers, each repeated side by side and shifted against the view at its own
// speed: slow far layers and fast near ones give depth. Must be held by a shared pointer (the image
// loads keep a weak one).
class TUNETRAIL_EXPORT RenderParallaxBackground : public Playfield::RenderObject,
                                                  public std::enable_shared_from_this<RenderParallaxBackground>
{
public:
    struct Layer
    {
        QPixmap image;
        Playfield::ScaledCopy scaled;
        float scrollSpeed = 0.5f;
        bool loaded = false;
    };

    RenderParallaxBackground();
    ~RenderParallaxBackground() override;

    // False, traced, when the definition has no layers or a layer has no image.
    [[nodiscard]] bool prepare(
        const Playfield::GameBackgrounds& catalogue, std::shared_ptr<Playfield::GameplayContext> context);
    void render(Context& context) override;
    const char* typeName() const override { return "RenderParallaxBackground"; }

    const std::vector<Layer>& layers() const { return m_layers; }
    // Where the first tile of a layer starts for an offset and a tile width: at or left of 0 and
    // less than one tile away. NaN for a tile width that is not a positive finite number.
    static float firstTileX(float offset, float tileWidth);

private:
    // False, traced, for a background without layers or with a layer that names no image.
    [[nodiscard]] bool loadBackground(const Playfield::GameBackground& background);

    std::shared_ptr<Playfield::GameplayContext> m_context;
    std::vector<Layer> m_layers;
};

} // namespace Tunetrail
