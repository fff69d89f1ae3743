#include "world/camera.h"

#include "engine/core/game_tracker.h"
#include "engine/core/not_built.h"

namespace {

// Lives in static data: console records may point at its matrices.
CameraState s_camera;

} // namespace

CameraState* Camera_GetState()
{
    return &s_camera;
}

const MathVector* Camera_ViewNormal(const CameraState* camera, int32_t n)
{
    return n < 3 ? &camera->viewNormals[n] : &camera->moreViewNormals[n - 3];
}

void Camera_ShiftWorld(const MathVector*, int32_t)
{
    NOT_BUILT_YET("Camera_ShiftWorld");
}

void Camera_ShiftLevelEntries(const Level*, const MathVector*)
{
    NOT_BUILT_YET("Camera_ShiftLevelEntries");
}

void Camera_RelocateLevel(uint32_t, uint32_t, uint32_t)
{
    NOT_BUILT_YET("Camera_RelocateLevel");
}

void Camera_ApplyMarker(int32_t)
{
    NOT_BUILT_YET("Camera_ApplyMarker");
}

void Camera_SetMode(int32_t)
{
    NOT_BUILT_YET("Camera_SetMode");
}

void Camera_SetMarker(uint32_t)
{
    NOT_BUILT_YET("Camera_SetMarker");
}

void Camera_SaveAll(int32_t)
{
    NOT_BUILT_YET("Camera_SaveAll");
}

void Camera_Lock(int32_t)
{
    NOT_BUILT_YET("Camera_Lock");
}

void Camera_SetParameter(int32_t, int32_t)
{
    NOT_BUILT_YET("Camera_SetParameter");
}

void Camera_SetFlags(uint32_t)
{
    NOT_BUILT_YET("Camera_SetFlags");
}

void Camera_ClearFlags(uint32_t)
{
    NOT_BUILT_YET("Camera_ClearFlags");
}

void Camera_SaveCurrent(int32_t)
{
    NOT_BUILT_YET("Camera_SaveCurrent");
}

void Camera_RestoreSaved(int32_t)
{
    NOT_BUILT_YET("Camera_RestoreSaved");
}

void Camera_Shake(int32_t, int32_t)
{
    NOT_BUILT_YET("Camera_Shake");
}

void Camera_SetLink(int32_t, uint32_t)
{
    NOT_BUILT_YET("Camera_SetLink");
}

void Camera_SetTilt(int32_t)
{
    NOT_BUILT_YET("Camera_SetTilt");
}

void Camera_SetDistance(int32_t)
{
    NOT_BUILT_YET("Camera_SetDistance");
}

void Camera_SetRotation(int32_t)
{
    NOT_BUILT_YET("Camera_SetRotation");
}

void Camera_PopMode()
{
    NOT_BUILT_YET("Camera_PopMode");
}

void Camera_SetTarget(Instance*)
{
    NOT_BUILT_YET("Camera_SetTarget");
}

void Camera_SetRoll(int32_t, int32_t)
{
    NOT_BUILT_YET("Camera_SetRoll");
}

int32_t Camera_IsScriptLocked()
{
    NOT_BUILT_YET("Camera_IsScriptLocked");
    return 0;
}

void Camera_SetScriptIntro(int32_t, uint32_t)
{
    NOT_BUILT_YET("Camera_SetScriptIntro");
}

int32_t Camera_Yaw()
{
    NOT_BUILT_YET("Camera_Yaw");
    return 0;
}

int32_t* Camera_CentreDelay()
{
    NOT_BUILT_YET("Camera_CentreDelay");
    static int32_t delay = 0; // kept here until the camera's record holds it
    return &delay;
}

void Camera_StoreDebugView()
{
    NOT_BUILT_YET("Camera_StoreDebugView");
}

MathVector Camera_FocusPosition()
{
    NOT_BUILT_YET("Camera_FocusPosition");
    return {};
}

int32_t Camera_Tilt()
{
    NOT_BUILT_YET("Camera_Tilt");
    return 0;
}

int32_t Camera_Distance()
{
    NOT_BUILT_YET("Camera_Distance");
    return 0;
}

void Camera_Init()
{
    NOT_BUILT_YET("Camera_Init");
}

void Camera_Process()
{
    NOT_BUILT_YET("Camera_Process");
}

void Camera_UpdateViewVectors()
{
    NOT_BUILT_YET("Camera_UpdateViewVectors");
}

int32_t Camera_GetMode()
{
    NOT_BUILT_YET("Camera_GetMode");
    return 0;
}

Instance* Camera_Focus()
{
    NOT_BUILT_YET("Camera_Focus");
    return Game_GetTracker()->player;
}

uint32_t Camera_UnitAddress()
{
    NOT_BUILT_YET("Camera_UnitAddress");
    return 0;
}

void Camera_SetHeightFlag()
{
    NOT_BUILT_YET("Camera_SetHeightFlag");
}

void Camera_SetScreenClip(int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("Camera_SetScreenClip");
}

void Camera_LoadMatrix()
{
    NOT_BUILT_YET("Camera_LoadMatrix");
}

void Camera_ResetColourScales()
{
    NOT_BUILT_YET("Camera_ResetColourScales");
}

int32_t Camera_SetFarPlane(int32_t)
{
    NOT_BUILT_YET("Camera_SetFarPlane");
    return 0;
}

int32_t Camera_PortalOverride(const Portal*)
{
    NOT_BUILT_YET("Camera_PortalOverride");
    return 0;
}
