// The camera tests' world: an empty instance pool and unit table, a target at the origin
// standing on nothing (the player), and the camera started on it.
#pragma once

#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "world/camera.h"
#include "world/camera_local.h"

#include <gtest/gtest.h>

// Owns the smallest state a camera frame needs: one instance that is both the tracker's player and
// the camera's target. The tracker and camera state come from getters and outlive the fixture, so
// SetUp writes the fields it relies on and TearDown drops the pointers to the target.
class CameraWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        list = InstanceWorld_Start();
        Stream_ClearUnits();
        tracker = Game_GetTracker();
        tracker->frameTimeMultiplier = 4096;
        tracker->gameFlags = 0;
        target = Instance_TakeFree(list);
        target->flags = 0;
        target->object = nullptr;
        target->queryHook = 0;
        target->position = {0, 0, 0};
        // Equal positions mean that the first frame sees a target at rest.
        target->oldPosition = target->position;
        target->rotation = {0, 0, 0};
        target->currentUnit = 1;
        target->floorFace = -1;
        tracker->player = target;
        camera = Camera_GetState();
        // Cleared before Camera_Init, so that the start does not run with a target left from
        // earlier.
        camera->target = nullptr;
        Camera_Init();
        Camera_SetTarget(target);
    }

    void TearDown() override
    {
        Stream_ClearUnits();
        tracker->player = nullptr;
        camera->target = nullptr;
    }

    // Runs n camera frames, moving the target by step before each one. From the origin, three
    // frames of {10, 0, 0} end at x = 30 with oldPosition.x = 20.
    void Frames(int32_t n, MathVector step = {0, 0, 0})
    {
        for (int32_t i = 0; i < n; ++i) {
            target->oldPosition = target->position;
            target->position = {int16_t(target->position.x + step.x), int16_t(target->position.y + step.y),
                                int16_t(target->position.z + step.z)};
            Camera_Process();
        }
    }

    InstanceList* list = nullptr;
    GameTracker* tracker = nullptr;
    Instance* target = nullptr;
    CameraState* camera = nullptr;
};
