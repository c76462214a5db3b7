#pragma once

#include <Playfield/RenderObject.h>
#include <Playfield/UserContext.h>
#include <Playfield/playfield_export.h>

#include <QRectF>

#include <deque>
#include <memory>

namespace Playfield {

class GameStatePitch;
class PitchToPixel;

// The pitch the player plays, as a line drawn backwards in time from the current position: its
// height the pitch, its colour the rating. Points older than the area's width are dropped.
class PLAYFIELD_EXPORT RenderPitch : public RenderObject
{
public:
    RenderPitch(std::shared_ptr<PitchToPixel> mapping, const QRectF& area);
    ~RenderPitch() override;

    // The pitch scale is the horizontal scene units per second.
    void prepare(const UserContext& user, float pitchScale, std::shared_ptr<PitchToPixel> mapping);
    void processPitch(const GameStatePitch& pitch);

    void setCurrentX(float x) { m_currentX = x; }
    float currentX() const { return m_currentX; }
    int pointCount() const { return static_cast<int>(m_points.size()); }

    void update(float seconds) override;
    void render(Context& context) override;
    const char* typeName() const override { return "RenderPitch"; }

protected:
    struct Point
    {
        double age = 0.0; // seconds since it was heard
        float y = 0.0f;
        float quality = 0.0f;
        bool voiced = false;
    };
    void drawTrail(Context& context, float width, bool ribbon);

    std::shared_ptr<PitchToPixel> m_mapping;
    QRectF m_area;
    UserContext m_user;
    float m_scale = 400.0f;
    float m_currentX = 0.0f;
    std::deque<Point> m_points;
};

// The avatar's trail of the cave view: the same pitch history as a broad ribbon with a head.
class PLAYFIELD_EXPORT RenderAvatarTrail : public RenderPitch
{
public:
    RenderAvatarTrail();
    void prepare(float melodyScale, std::shared_ptr<PitchToPixel> mapping);
    void render(Context& context) override;
    const char* typeName() const override { return "RenderAvatarTrail"; }
};

} // namespace Playfield
