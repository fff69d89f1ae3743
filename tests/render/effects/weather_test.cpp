// Weather: particles re-seeded in view, rain streaks from above the camera to the water.
#include "render/effects/weather.h"

#include "engine/core/random.h"
#include "engine/core/game_tracker.h"
#include "render/effects.h"
#include "render/scene.h"
#include "tests/support/fx_scene.h"
#include "world/camera.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class WeatherTest : public testing::Test {
protected:
    void SetUp() override
    {
        Random_Seed(0);
        scene = FxScene_Start();
    }
    void TearDown() override { FxScene_End(scene); }

    FxScene scene;
};

TEST_F(WeatherTest, AScreenPointAtItsDepthComesBackThroughTheCamera)
{
    // The identity view: the screen centre at depth 1000 is (0, 0, 1000); x 512 is 160 x 1000 / 320
    // to the right, y 0 is 120 x 1000 / 320 above.
    struct Case {
        FxScreenDepth point;
        MathVector world;
    };
    for (const Case c : {Case{{256, 120, 1000}, {0, 0, 1000}}, Case{{512, 0, 1000}, {500, -375, 1000}},
                         Case{{0, 240, 640}, {-320, 240, 640}}}) {
        MathVector out;
        Fx_ScreenToWorld(&c.point, &out);
        EXPECT_EQ(out.x, c.world.x);
        EXPECT_EQ(out.y, c.world.y);
        EXPECT_EQ(out.z, c.world.z);
    }
}

TEST_F(WeatherTest, AScreenPointComesBackThroughACameraAwayFromTheOrigin)
{
    // At rest the camera looks along +y with z up. Moved to (1000, 2000, 300), its matrices built
    // as the frame builds them: the drawing matrix is widened across the screen, the view matrix
    // not, and the camera-to-world matrix is the view matrix inverted.
    CameraState* camera = Camera_GetState();
    const CameraState saved = *camera;
    camera->position = {1000, 2000, 300};
    camera->rowScales = {4096, 4096, 4096};
    Draw_SetCameraMatrix(camera);
    camera->drawMatrices[0]->scaled = 0;
    Draw_InvertTransform(camera->drawMatrices[1], camera->drawMatrices[0]);
    struct Case {
        FxScreenDepth point;
        MathVector world;
    };
    // View (x, y, depth) is world (x, depth, -y) from the camera.
    for (const Case c : {Case{{256, 120, 1000}, {1000, 3000, 300}}, Case{{512, 0, 1000}, {1500, 3000, 675}},
                         Case{{0, 240, 640}, {680, 2640, 60}}}) {
        MathVector out;
        Fx_ScreenToWorld(&c.point, &out);
        EXPECT_EQ(out.x, c.world.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(out.y, c.world.y) << c.point.x << "," << c.point.y;
        EXPECT_EQ(out.z, c.world.z) << c.point.x << "," << c.point.y;
    }
    camera->position = saved.position;
    camera->rowScales = saved.rowScales;
}

TEST_F(WeatherTest, StreaksFallToTheFloorAndWeatherStopsInTheSpectralRealm)
{
    Fx_SetWeatherAmount(100); // 1024: every attempt of a full ramp makes a streak
    g_Fx.weatherTotal = 4096;
    Camera_GetState()->positionChange = {0, 0, 0};
    FxScene_Steps(scene, 1);
    const int32_t made = FxScene_Count3D(scene);
    EXPECT_GT(made, 0);
    EXPECT_LE(made, 3);
    const FxPrim* streak = reinterpret_cast<const FxPrim*>(scene.fx->list3D.next);
    EXPECT_EQ(streak->flags, uint32_t(FXP_LINE | FXP_GLOW | FXP_WORLD_SPACE));
    EXPECT_EQ(streak->v1.z - streak->v0.z, streak->vz);
    EXPECT_LE(streak->vz, -112);
    EXPECT_GE(streak->vz, -136);
    Fx_SetWeatherAmount(0);
    EXPECT_EQ(g_Fx.weatherTotal, 0);
    FxScene_Steps(scene, 20); // a life of 20
    EXPECT_EQ(FxScene_Count3D(scene), 0);
    Fx_SetWeatherAmount(100);
    g_Fx.weatherTotal = 4096;
    scene.tracker->plane = 1;
    FxScene_Steps(scene, 3);
    EXPECT_EQ(FxScene_Count3D(scene), 0);
}

TEST_F(WeatherTest, ThePitchedCameraSpreadsTheStreaksWider)
{
    // t = 3328: w = (4096 - 3328) x 3 / 2 = 1152; the screen x is rand % 1664 - 576.
    Camera_GetState()->rotation.x = 4096 - 3 * 256;
    Fx_SetWeatherAmount(100);
    g_Fx.weatherTotal = 4096;
    int16_t lowest = 0, highest = 0;
    for (int i = 0; i < 60; ++i) {
        FxScene_Steps(scene, 1);
        for (FxLink* node = scene.fx->list3D.next; node; node = node->next) {
            const FxPrim* p = reinterpret_cast<const FxPrim*>(node);
            // At depth d the view x is d x (sx - 256) x 320 / 512 / 320.
            const int32_t sx = 256 + p->v0.x * 512 / std::max<int32_t>(p->v0.z, 1);
            lowest = int16_t(std::min<int32_t>(lowest, sx));
            highest = int16_t(std::max<int32_t>(highest, sx));
        }
        // Only streaks just born, before the wind moves them.
        while (scene.fx->list3D.next)
            Fx_KillPrim(reinterpret_cast<FxPrim*>(scene.fx->list3D.next), scene.fx);
    }
    EXPECT_LT(lowest, -300);
    EXPECT_GT(highest, 800);
    EXPECT_GE(lowest, -580);
    EXPECT_LE(highest, 1090);
}

TEST_F(WeatherTest, ParticlesBornInViewAreReseededUntilTheRealmTurnsSpectral)
{
    Fx_SetWeatherRate(100); // 768: three in four steps
    FxScene_Steps(scene, 8);
    const int32_t born = FxScene_CountParticles(scene);
    EXPECT_GT(born, 0);
    Fx_SetWeatherRate(0);
    FxPrim* p = reinterpret_cast<FxPrim*>(scene.fx->listParticles.next);
    EXPECT_EQ(p->flags, uint32_t(FXP_WEATHER | FXP_QUAD));
    p->sprite.floorZ = FX_OFFSCREEN_FLOOR;
    Fx_SetWeatherRate(100);
    FxScene_Steps(scene, 1);
    EXPECT_EQ(p->sprite.floorZ, 0); // placed again at a random screen point
    EXPECT_FALSE(p->flags & FXP_DEAD);
    scene.tracker->plane = 1;
    p->sprite.floorZ = FX_OFFSCREEN_FLOOR;
    FxScene_Steps(scene, 1);
    EXPECT_TRUE(p->flags & FXP_DEAD);
}

} // namespace
