#pragma once

#include <Playfield/playfield_export.h>

#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <memory>

class QPaintDevice;

namespace Playfield {

// One layer of a game's picture. Objects are updated with the seconds of each frame and draw in scene
// coordinates; the context maps the view rectangle of the scene onto the paint device.
class PLAYFIELD_EXPORT RenderObject
{
public:
    // The painter of one frame with the scene's frame of reference. The area rectangle is the paint
    // device's landscape rectangle in scene units, the view rectangle the part of the scene shown.
    // With the rotation flag the landscape picture is turned a quarter onto an upright device.
    class PLAYFIELD_EXPORT Context
    {
    public:
        Context(QPaintDevice* device, const QRectF& areaRect, const QRectF& viewRect, bool rotated);
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        QPainter& painter() { return m_painter; }
        QPaintDevice* device() const { return m_device; }
        bool isRotated() const { return m_rotated; }

        const QRectF& areaRect() const { return m_areaRect; }
        void setAreaRect(const QRectF& rect) { m_areaRect = rect; }
        const QRectF& viewRect() const { return m_viewRect; }
        void setViewRect(const QRectF& rect) { m_viewRect = rect; }

        // Scene coordinates (the view rectangle) to device pixels.
        QTransform screenTransform() const;
        // Scene units per device pixel, for lines that must stay thin.
        float scenePerPixel() const;
        // Writes the rectangles to the trace at debug level, tagged with the number.
        void printToTerminal(int tag) const;

    private:
        QPaintDevice* m_device = nullptr;
        QPainter m_painter;
        QRectF m_areaRect;
        QRectF m_viewRect;
        bool m_rotated = false;
    };

    virtual ~RenderObject();
    // The frame's seconds since the last update.
    virtual void update(float seconds);
    virtual void render(Context& context) = 0;
    virtual const char* typeName() const = 0;
};

} // namespace Playfield
