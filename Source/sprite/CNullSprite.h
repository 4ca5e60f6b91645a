/*
 * Declares a CSprite in which the frame steps, the motion verbs and most setters are overridden to
 * do nothing, so a script can call them on it before the real sprite exists. It is built over no
 * texture and an all-zero rectangle, so there is nothing for the base class to hold. isNull
 * answering 1 lets callers tell it from a real sprite, whose isNull answers 0. Members not
 * overridden here, such as setCenter, setColor or scroll, still run CSprite's code.
 */
#pragma once

#include "sprite/CSprite.h"

namespace Orvane
{

// The sprite a script object holds before its first creation: it has no texture and no quad, draws
// nothing, animates nothing, and answers queries with fixed values.
class CNullSprite : public CSprite
{
public:
    explicit CNullSprite(Services* services);

    int update() override { return 0; }
    void setSurface(IRenderTarget*) override {}
    IRenderTarget* getSurface() override { return nullptr; }
    int drawInstance(const Kavro::Vector3D*, float, const Kavro::Vector2D*, const Kavro::Vector3D*) override
    {
        return 0;
    }
    int draw() override { return 0; }
    Kavro::ICamera* getDrawingCamera() override { return nullptr; }
    // Answers -1, where a real sprite answers 0 for a camera it is not in.
    float getCameraDepth(Kavro::ICamera*) override { return -1.0f; }
    // Answers success without making any quad; the null mask's create answers -1 instead.
    int create() override { return 0; }
    void updateGeometry() override {}
    int isNull() override { return 1; }
    int hasSceneObject() override { return 0; }
    void setPixelHitTest(uint32_t) override {}
    void setVisible(uint32_t) override {}
    // Opaque white for every index, where a real sprite reads all zero outside 0..3.
    Kavro::ColorF getColor(int32_t) override { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    void setMask(CSpriteMask*) override {}
    void setRect(const int32_t[4]) override {}
    void setCamera(Kavro::ICamera*, const float&, const float&) override {}
    void loadTransitionMask(const std::string&, int32_t) override {}
    void transition(float, float, float, uint32_t, EasingKind) override {}
    void setShadingParameter(int32_t, float) override {}
    void setDisplacementMap(CSpriteDisplacementMap*) override {}
    void setShadeMask(CSpriteShadeMask*) override {}
    void setColorLevel(const float&, const float&, const float&, const float&, EasingKind) override {}
    // w is 1 here, while a real sprite answers all zero outside 0..3 and a projected corner
    // inside.
    Kavro::Vector4D getVertex(const int32_t&) override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    int isOver(int32_t) override { return 0; }
    int isDown(Kavro::InputReadMode) override { return 0; }
    void fade(float, uint32_t, EasingKind) override {}
    void move(const Kavro::Vector2D&, uint32_t, EasingKind) override {}
    void move(float, float, uint32_t, EasingKind) override {}
    void move3D(float, float, float, uint32_t, EasingKind) override {}
    void scale(const Kavro::Vector2D&, uint32_t, EasingKind) override {}
    void scale(float, float, uint32_t, EasingKind) override {}
    void rotate(const Kavro::Vector3D&, uint32_t, EasingKind) override {}
    void rotate(float, float, float, uint32_t, EasingKind) override {}
    uint32_t isFading() override { return 0; }
    uint32_t isMoving() override { return 0; }
    uint32_t isScaling() override { return 0; }
    uint32_t isRotating() override { return 0; }
    void resetBezier() override {}
};

} // namespace Orvane
