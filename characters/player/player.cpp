/*
 * Sets up the player's instance and record, answers other code's queries about the player, and
 * packs and restores the saved part of its state. Player_Init prepares the instance and hands over
 * to Player_InitBody, which builds the animation sections, health, forces and controllers;
 * Player_Restore can then put saved values over those defaults. Nearly everything works on the two
 * globals g_player and g_playerStatics, so there is one player at a time. The remaining helpers
 * find held or sensed instances, freeze the hands in their current pose and probe the world in
 * front of the player.
 */
#include "characters/player/player.h"
#include "engine/core/engine_log.h"

#include "characters/player/character_anim.h"
#include "characters/player/glyph.h"
#include "characters/player/player_forces.h"
#include "characters/player/player_health.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/player_words.h"
#include "characters/player/scratch_records.h"
#include "characters/player/upper_calls.h"
#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/model.h"
#include "engine/level/query_ids.h"
#include "world/animation_controllers.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/physics.h"

#include <algorithm>
#include <cstring>

PlayerRecord g_player;
PlayerStatics g_playerStatics;

namespace {

struct SectionSpan {
    int32_t first, last;
};
// The spans are inclusive and join without gaps, so each of the segments 0..65 belongs to exactly
// one section.
constexpr std::array<SectionSpan, PLAYER_SECTIONS> SECTION_SPANS = {{{0, 13}, {14, 49}, {50, 65}}};

struct ControllerId {
    uint8_t segment, type;
};
constexpr std::array<ControllerId, 24> BODY_CONTROLLERS = {{
    {0, 38},  {0, 100}, {0, 32}, {0, 34}, {0, 8},   {0, 14}, {1, 38}, {1, 14}, {1, 10},  {17, 14}, {17, 8}, {16, 14},
    {15, 14}, {14, 14}, {14, 8}, {48, 8}, {50, 76}, {51, 8}, {52, 8}, {53, 8}, {58, 76}, {59, 8},  {60, 8}, {61, 8},
}};

struct HandController {
    uint8_t segment;
    int32_t frames;
};
// The frame counts grow by 3 along each hand's run of segments, so the later segments take longer
// to reach their angles.
constexpr std::array<HandController, 6> HAND_CONTROLLERS = {{{51, 3}, {52, 6}, {53, 9}, {59, 3}, {60, 6}, {61, 9}}};

constexpr uint32_t INSTANCE2_PLAYER_BORN = 0x84;
constexpr uint32_t INSTANCE2_SENSING = 0x400;
// The types the sight pass reports to the player; each sense slot then chooses by its own queries.
constexpr uint32_t PLAYER_SENSED_TYPES = 0x803E002E;
constexpr uint32_t INSTANCE_PLAYER_BIRTH = 0x480;
constexpr int32_t HAND_POSE_MODE = 2;
constexpr int32_t REAIM_FRAMES = 5;
constexpr uint32_t LEVEL_NO_PLANE_SHIFT = 0x800;
constexpr uint32_t FACE_FLAG_HIDDEN = 0x10;

// Returns null when the object has no models or the index lies outside its list, so callers must
// check the result.
Model* CurrentModel(Instance* instance)
{
    Object* object = instance->object;
    if (!object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return nullptr;
    return object->models.get()[instance->modelIndex];
}

const MathMatrix* Matrices(const Instance* instance)
{
    return static_cast<const MathMatrix*>(instance->matrices.get());
}

// Returns false and leaves the output untouched while the instance has no matrices. The segment
// index is not checked.
bool SegmentAngles(Instance* instance, int32_t segment, MathVector* out)
{
    const MathMatrix* matrices = Matrices(instance);
    if (!matrices)
        return false;
    EulerAngles angles{};
    Math_MatrixToEuler(&matrices[segment], CONTROLLER_ORDER_XYZ, &angles);
    *out = {angles.x, angles.y, angles.z};
    return true;
}

int32_t CurrentAreaIsUnder(const GameTracker* tracker)
{
    // Compares the whole name, unlike Player_IsArea, which can match a prefix: an area "under3"
    // fails here but passes Player_IsArea("under", 5).
    return std::strncmp(tracker->areaName, "under", sizeof(tracker->areaName)) == 0;
}

// Births the ring as a child of the player from the first row with the name. Without such a row
// glyphRing keeps its value.
void SetGlyphRing(Instance* instance)
{
    for (const NamedObject& row : Object_NamedRows()) {
        if (row.object && std::strncmp(row.name, "glphicon", OBJECT_NAME_SIZE) == 0) {
            g_player.glyphRing = Instance_BirthChild(instance, row.object, 0);
            return;
        }
    }
}

} // namespace

void Player_ClearRecord()
{
    g_player = PlayerRecord{};
}

void Player_Init(Instance* instance, GameTracker*)
{
    // The states index the tuning record's tables by data: a record too short for them is refused.
    if (!Player_TuningFits(instance->object)) {
        // Inert until it is freed: its hooks would run the states of a player never set up.
        instance->processHook = instance->collideHook = instance->postCollideHook = 0;
        instance->queryHook = instance->messageHook = 0;
        Instance_Kill(instance);
        return;
    }
    // Has to come before Player_InitBody, which takes the tuning pointer from objectData.
    if (instance->object)
        instance->objectData = instance->object->data;
    instance->flags2 |= INSTANCE2_PLAYER_BORN;
    g_playerStatics.collision = {0, 0, 0};
    instance->physics.velocity = {0, 0, 0};
    instance->physics.acceleration = {0, 0, 0};
    // With no matrices yet, the forward query answers zero and the hand pose has to wait.
    instance->matrices = nullptr;
    instance->flags = (instance->flags & ~PLAYER_BLOCKED_INPUT) | INSTANCE_PLAYER_BIRTH;
    Object_InstallCollideHook(instance);
    Object_InstallProcessHook(instance);
    Collide_DisableSegmentPrims(instance, PLAYER_HAND_SEGMENT_RIGHT);
    Collide_DisableSegmentPrims(instance, PLAYER_HAND_SEGMENT_LEFT);
    Player_InitBody(instance);
}

void Player_InitBody(Instance* instance)
{
    GameTracker* tracker = Game_GetTracker();
    PlayerRecord& p = g_player;
    PlayerStatics& statics = g_playerStatics;
    // Set only when empty, so running the setup again keeps the first object until
    // Player_ClearRecord.
    if (!p.object)
        p.object = instance->object;
    // Code that gets only the instance reaches the character state through this pointer, which
    // points into the global record and must not be freed.
    instance->familyRecord = reinterpret_cast<uint32_t*>(&p.state);
    p.state.instance = instance;
    statics.tuning = instance->objectData;

    // The sections have to exist before the loop gives them segments, callbacks and a first state.
    State_CharCreateSections(&p.state, PLAYER_SECTIONS);
    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i) {
        State_CharAnimSetSegments(&p.state, i, SECTION_SPANS[i].first, SECTION_SPANS[i].last);
        State_AnimSetCallback(instance, i, Player_AnimEvent, 0);
        StateSection& section = p.state.section[i];
        section.handler = Player_StateStand;
        State_QueueClear(&section.queue);
        State_QueueClear(&section.deferred);
        // The instance's animation may have fewer sections than the player's state, so the index
        // is checked before its section is touched.
        if (i < instance->anim.sectionCount)
            Anim_SetSectionBlendRecord(&instance->anim.sections[i], &statics.blends[i]);
    }

    tracker->gameFlags2 |= GAME_FLAG2_HEALTH_SYSTEM;
    p.mode = MODE_STANDING;
    p.pulseTimer = 0;
    p.healthLevel = 1;
    p.healthPieces = 0;
    p.mana = 0;
    // The player is first put on the opposite plane with that plane's health, and the shift then
    // brings it to the tracker's plane, so the start goes through the same path as a shift during
    // play.
    if (tracker->plane == TRACKER_PLANE_MATERIAL) {
        p.plane = PLAYER_PLANE_SPECTRAL;
        p.health = PLAYER_HEALTH_SPECTRAL;
        Player_ShiftToMaterial(instance);
    } else {
        p.plane = PLAYER_PLANE_MATERIAL;
        // Equals Player_MaxHealth for the health level of 1 set above: (1 + 1) steps.
        p.health = 2 * PLAYER_HEALTH_MATERIAL_STEP;
        Player_ShiftToSpectral(instance);
    }
    // Comes after the shift so that the uncounted health is what remains in this area. Elsewhere
    // the story flag is set, which Player_Restore later reads to choose between counted and
    // uncounted health.
    if (CurrentAreaIsUnder(tracker))
        p.health = PLAYER_HEALTH_UNCOUNTED;
    else
        p.storyFlags |= STORY_HEALTH_ON;

    // The mirror starts with the plane shift although the record's abilities start empty;
    // Player_Restore writes the same saved value to both.
    g_playerWords.abilityMirror = ABILITY_PLANE_SHIFT;
    p.mana = 0;
    p.manaMax = 0;
    p.abilities = 0;
    p.steerActive = 0;
    p.swimPitch = 0;
    p.scriptPad.held = 0;
    instance->rotation.x = 0;
    instance->rotation.y = 0;
    p.senseSlots = statics.senseEntries.data();
    p.ring = statics.ringEntries.data();
    p.fallLimit = {256, -32};
    // With no bit set, Player_SensedInstance returns null for every slot, whatever the entries
    // hold.
    p.senseMask = 0;
    p.idleSource = nullptr;
    p.blade = nullptr;

    for (int32_t i = 0; i < PLAYER_SECTIONS; ++i)
        State_CharAnimPlayMode(&p.state, i, 0, 0, 0, 2);

    statics.probeWord = PROBE_AFTER_INIT;
    instance->physics.maxSpeed = {256, 256, 256};
    Player_SetMarkedFaces(instance, true);

    // The force table is set up first, since the vertical force is then written on top of it.
    Player_ForceInit(statics.forces.data(), PLAYER_FORCES);
    Player_ForceSetVertical(instance, -16);
    statics.headOffset = nullptr;
    Camera_EndCloseFollow(Camera_GetState(), instance);

    // Each controller is added once and disabled at once, so later code only has to enable it, as
    // Player_HoldHandPose does for the hands.
    for (const ControllerId& c : BODY_CONTROLLERS) {
        Anim_AddController(&instance->anim, c.segment, c.type);
        Anim_DisableController(&instance->anim, c.segment, c.type);
    }

    // Posted instead of done here, because Player_Init has just cleared the matrices from which
    // the pose takes its angles.
    Instance_Post(instance, MSG_PLAYER_HAND_POSE, 0);
    instance->flags2 |= INSTANCE2_SENSING;
    instance->proximityMask = PLAYER_SENSED_TYPES;
    State_InitCurves();
    SetGlyphRing(instance);
    p.slideAngle = PLAYER_SLIDE_ANGLE;
    p.triggerList[1] = -1;
    g_playerWords.pushContact = 0;
}

// The flags are changed in the model's own face list, not in the instance, so whatever else draws
// this model sees the change too.
void Player_SetMarkedFaces(Instance* instance, bool hidden)
{
    Model* model = CurrentModel(instance);
    if (!model || !model->faces)
        return;
    ModelFace* faces = model->faces;
    for (uint16_t index : PLAYER_MARKED_FACE_LIST) {
        // A model with fewer polygons has no such face.
        if (int32_t(index) >= model->faceCount)
            continue;
        if (hidden)
            faces[index].flags |= FACE_FLAG_HIDDEN;
        else
            faces[index].flags &= ~FACE_FLAG_HIDDEN;
    }
}

void Player_ProcessHook(Instance* instance, GameTracker* tracker)
{
    Port_PlayerAbilitiesHook(instance, tracker, &tracker->pads[0]);
}

// Only the material plane depends on the health level: level 1 gives 2 steps, level 4 gives 5. The
// spectral maximum is fixed.
int32_t Player_MaxHealth()
{
    if (g_player.plane == PLAYER_PLANE_SPECTRAL)
        return PLAYER_HEALTH_SPECTRAL;
    return (g_player.healthLevel + 1) * PLAYER_HEALTH_MATERIAL_STEP;
}

// Current health is not stored; Player_Restore works it out from the plane, the level and the
// story flags. The record is static, so the reference handed out by the save query stays valid
// after the call, until the next fill overwrites it.
void Player_FillSaveRecord()
{
    PlayerSaveRecord& r = g_playerStatics.saveRecord;
    r.abilities = g_player.abilities;
    r.plane = g_player.plane;
    r.healthLevel = g_player.healthLevel;
    r.healthPieces = g_player.healthPieces;
    r.mana = g_player.mana;
    r.manaMax = g_player.manaMax;
    r.storyFlags = g_player.storyFlags;
}

uint32_t Player_Query(Instance* instance, uint32_t code)
{
    PlayerRecord& p = g_player;
    switch (code) {
    case QUERY_TYPE:
        return TYPE_PLAYER;
    case QUERY_POSITION:
        return State_MakePosition(instance->position.x, instance->position.y, instance->position.z);
    case QUERY_ROTATION:
        // In steer mode 4 the heading comes from savedHeading, so askers do not see the instance's
        // own z rotation.
        return State_MakePosition(instance->rotation.x, instance->rotation.y,
                                  p.steerMode == 4 ? p.savedHeading : instance->rotation.z);
    case QUERY_FRAME_ANGLES:
        return ConsoleAddressOf(g_playerStatics.headOffset);
    case QUERY_WATER:
        return uint32_t(g_playerStatics.lastWater);
    case QUERY_MODE:
        return p.mode;
    case QUERY_PLANE:
        return uint32_t(p.plane);
    case QUERY_HEAD_MATRIX:
        // At 32 bytes a matrix, 480 bytes lead to index 15. The null check keeps a missing array
        // from turning into the bare offset 480.
        return instance->matrices ? instance->matrices.address + 480 : 0;
    case QUERY_SENSOR_MATRIX:
        return instance->matrices.address;
    case QUERY_FORWARD: {
        const MathMatrix* m = Matrices(instance);
        if (!m)
            return State_MakePosition(0, 0, 0);
        // Swimming takes the third column of segment 1; otherwise it is the negated second column
        // of segment 0, since the player faces along negative y, the direction Player_ProbeSide
        // also probes.
        if (p.mode == MODE_SWIMMING)
            return State_MakePosition(m[1].m[0][2], m[1].m[1][2], m[1].m[2][2]);
        return State_MakePosition(-m[0].m[0][1], -m[0].m[1][1], -m[0].m[2][1]);
    }
    case QUERY_GLYPHS: {
        uint32_t mask = Uncut_EighthGlyphBit() | (p.abilities & ABILITY_GLYPHS);
        const Level* level = Game_GetTracker()->currentLevel;
        // The plane shift can be refused by the level or by the place the player stands in,
        // whatever the abilities say.
        if ((level && (level->flags & LEVEL_NO_PLANE_SHIFT)) || !Player_CanShiftToMaterial())
            mask &= ~ABILITY_PLANE_SHIFT;
        // Swimming or being spectral leaves at most the plane shift. If that was already removed
        // above, the mask is 0 and no glyph is offered.
        if ((p.mode & MODE_SWIMMING) || p.plane == PLAYER_PLANE_SPECTRAL)
            mask &= ABILITY_PLANE_SHIFT;
        return mask;
    }
    case QUERY_SAVE_DATA:
        Player_FillSaveRecord();
        return State_MakeDataRef(sizeof(PlayerSaveRecord), &g_playerStatics.saveRecord);
    case QUERY_HEALTH_PIECES:
        return uint32_t(int32_t(p.healthPieces));
    case QUERY_MANA:
        return p.mana;
    case QUERY_LOCK_ON_TARGET:
        // Sense slot 6 holds the lock-on target; the answer comes from a null instance while its
        // bit in the sense mask is clear.
        return ConsoleAddressOf(Player_SensedInstance(6));
    case QUERY_ABILITIES:
        return p.abilities;
    case QUERY_EFFECT_SEGMENTS: {
        const uint32_t triple = State_MakeTriple(2);
        HostPointerOf<uint32_t>(triple)[1] = 0x8000C;
        return triple;
    }
    case QUERY_SENSE_MASK:
        return p.senseMask;
    case QUERY_HINT_FLAGS:
        return p.hintFlags;
    case QUERY_STORY_FLAGS:
        return p.storyFlags;
    case QUERY_FULL_HEALTH:
        // Tests for equality, so uncounted health answers 1 only if it happens to equal the
        // maximum.
        return p.health == Player_MaxHealth() ? 1 : 0;
    case QUERY_HELD_OBJECT:
        return ConsoleAddressOf(Player_HeldObject(instance));
    case QUERY_MANA_MAX:
        return p.manaMax;
    case QUERY_DAMAGE_COOLDOWN:
        return uint32_t(p.damageCooldown);
    default:
        return 0;
    }
}

void Player_Restore(const void* data, int32_t size)
{
    PlayerRecord& p = g_player;
    // The size must match exactly. A refused record leaves the player unchanged, since nothing has
    // been written yet.
    if (!data || size != int32_t(sizeof(PlayerSaveRecord))) {
        EngineLog_Print(LOG_GENERAL, "player record of %d bytes refused (expected %d)", size,
                        int32_t(sizeof(PlayerSaveRecord)));
        return;
    }
    PlayerSaveRecord saved;
    // Copied to a local first, so the corrections below leave the caller's data alone and the
    // source needs no alignment.
    std::memcpy(&saved, data, sizeof(saved));
    // A card's record is untrusted: a plane outside the two, a level outside 1..4 or mana above
    // its maximum would give the health and mana rules values they never expect.
    if (saved.plane != PLAYER_PLANE_MATERIAL && saved.plane != PLAYER_PLANE_SPECTRAL)
        saved.plane = PLAYER_PLANE_MATERIAL;
    // The level is read as a signed 16-bit value before clamping, so 0xFFFF counts as -1 and
    // becomes 1, while 9 becomes 4.
    saved.healthLevel = std::clamp(int32_t(int16_t(saved.healthLevel)), 1, 4);
    saved.mana = std::min(saved.mana, saved.manaMax);

    p.abilities = saved.abilities;
    g_playerWords.abilityMirror = saved.abilities;
    // An area whose name starts with "under" forces the spectral plane over the saved one.
    p.plane = Player_IsArea("under", 5) ? PLAYER_PLANE_SPECTRAL : saved.plane;
    p.healthLevel = int16_t(saved.healthLevel);
    p.healthPieces = int16_t(saved.healthPieces);
    // Keeps the HUD's wheel in step with the record: 7 saved pieces show 2 on the wheel.
    Glyph_SetPieceCount(p.healthPieces);
    p.mana = saved.mana;
    p.manaMax = saved.manaMax;
    // The save holds no instance, so the old pointer is dropped and a blade is asked for through
    // the request word.
    p.blade = nullptr;
    if (p.abilities & ABILITY_BLADE)
        g_playerWords.bladeTypeRequest = 0;
    p.storyFlags = saved.storyFlags;
    // Must stay last: Player_MaxHealth reads the plane and health level from the record, so both
    // have to be restored already.
    if (!(p.storyFlags & STORY_HEALTH_ON))
        p.health = PLAYER_HEALTH_UNCOUNTED;
    else
        p.health = Player_MaxHealth();
}

// Standing and throwing are read from section 0 and count only with ground contact; swimming is
// read from section 1 and needs no contact.
bool Player_TestState()
{
    const CharacterState& s = g_player.state;
    if ((g_player.contactFlags & CONTACT_GROUND) &&
        (s.section[0].handler == Player_StateStand || s.section[0].handler == Player_StateThrow))
        return true;
    return s.section[1].handler == Player_StateSwim || s.section[1].handler == Player_StateSwimD;
}

Instance* Player_SensedInstance(int32_t slot)
{
    // The range test comes before the shift, which would be undefined for a negative slot. A slot
    // counts only while its mask bit is set, so an instance left in a cleared slot is not
    // returned.
    if (slot < 0 || slot >= PLAYER_SENSE_SLOTS || !(g_player.senseMask & (1u << slot)) || !g_player.senseSlots)
        return nullptr;
    return g_player.senseSlots[slot].instance;
}

// Clears the remembered pointer only if it is this instance; a different one stays remembered.
void Player_ForgetInstance(Instance* instance)
{
    if (g_player.remembered == instance)
        g_player.remembered = nullptr;
}

// Looks no further than the first child, or the second when the first is the blade. Null means
// there is no such child.
Instance* Player_HeldObject(Instance* instance)
{
    Instance* child = instance->firstChild;
    if (child && child == g_player.blade)
        child = child->nextSibling;
    return child;
}

Instance* Player_HeldWeapon(Instance* instance)
{
    if (Instance* held = Player_HeldObject(instance))
        return (Instance_Query(held, QUERY_TYPE) & TYPE_PHYSICAL) ? held : nullptr;
    return g_player.heldKind != 0 ? g_player.blade : nullptr;
}

void Player_HoldHandPose(Instance* instance)
{
    // Makes repeated calls harmless: a second capture while the pose is held would restart the
    // controllers.
    if (g_playerStatics.handPose)
        return;
    if (!instance->matrices) {
        // Without matrices there are no angles to hold, so the request is posted again and the
        // flag stays clear for the next try.
        Instance_Post(instance, MSG_PLAYER_HAND_POSE, 0);
        return;
    }
    g_playerStatics.handPose = true;
    for (const HandController& hand : HAND_CONTROLLERS) {
        MathVector angles{};
        SegmentAngles(instance, hand.segment, &angles);
        // The controller gets the segment's present angles as its target, so the hand keeps the
        // pose it has now while the animation goes on.
        Anim_EnableController(&instance->anim, hand.segment, CONTROLLER_ROTATION_ABSOLUTE);
        State_CharCtrlSetVector(instance, hand.segment, CONTROLLER_ROTATION_ABSOLUTE, &angles, hand.frames,
                                HAND_POSE_MODE);
    }
}

void Player_ReleaseHandPose(Instance* instance)
{
    for (const HandController& hand : HAND_CONTROLLERS)
        Anim_DisableController(&instance->anim, hand.segment, CONTROLLER_ROTATION_ABSOLUTE);
    // Without clearing this, the next Player_HoldHandPose would return at once and never enable
    // the controllers again.
    g_playerStatics.handPose = false;
}

// Sends the controller to the angles the segment has now, over 5 frames. Without matrices the
// controller keeps its old target.
void Player_ReaimController(Instance* instance, int32_t segment, int32_t type)
{
    MathVector angles{};
    if (SegmentAngles(instance, segment, &angles))
        State_CharCtrlSetVector(instance, segment, type, &angles, REAIM_FRAMES, HAND_POSE_MODE);
}

bool Player_IsArea(const char* text, int32_t n)
{
    // Compares at most 8 characters; with an n shorter than the area's name this is a prefix test.
    return std::strncmp(Game_GetTracker()->areaName, text, size_t(std::min(n, 8))) == 0;
}

// Probes 320 units ahead at sideways offset x, at heights 192 and 0. The result is 0 only when
// both probes hit; one hit or none gives 1, so a low ledge that stops just the lower probe still
// counts as open.
int32_t Player_ProbeSide(Instance* instance, int32_t x)
{
    int32_t hits = 0;
    for (int16_t height : {int16_t(192), int16_t(0)}) {
        const MathVector start = {int16_t(x), 0, height};
        const MathVector end = {int16_t(x), -320, height};
        if (Physics_ProbeFromSegment(instance, &start, &end, 0))
            ++hits;
    }
    return hits == 2 ? 0 : 1;
}
