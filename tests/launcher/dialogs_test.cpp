/*
 * Drives the keys and joystick dialogs without a screen, by scripts of user actions. A test queues
 * its steps, then opens the dialog; the steps run while the dialog is open, and the call returns 1
 * when it was accepted or 0 when it was cancelled. Inside the steps the tests look at what the
 * controls show, and after the call at the shared settings record, which takes the changes only
 * when the dialog is accepted. The key names and the scaling are tested directly, with no window.
 */
#include "launcher/dialog_frame.h"
#include "launcher/joystick_dialog.h"
#include "launcher/keys_dialog.h"
#include "tests/launcher/launcher_fixture.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>

namespace {

class LauncherDialogs : public LauncherDialogOwner {
protected:
    // The steps have to be queued before the dialog is opened, since the call doesn't return until
    // the dialog has closed. The headless state is reset after each run, so one test can open
    // several dialogs in turn. The 96 is the DPI, at which sizes are left unscaled.
    int Keys(std::vector<std::function<void()>> steps)
    {
        RunScript(std::move(steps));
        const int result = Dlg_KeysDialog(&owner, &settings, 96);
        Gui_ResetHeadless();
        return result;
    }
    int Joystick(std::vector<std::function<void()>> steps)
    {
        RunScript(std::move(steps));
        const int result = Dlg_JoystickDialog(&owner, &settings, 96);
        Gui_ResetHeadless();
        return result;
    }
};

// The helpers look the window up at the moment a step runs, because it doesn't exist yet when the
// script is written. The keys window is taken if it is open, else the joystick window, so both
// dialogs share them.
void Click(int32_t id)
{
    Gui_UserClick(Dlg_KeysWindow() ? Dlg_KeysWindow() : Dlg_JoystickWindow(), id);
}

void Press(uint32_t key)
{
    Gui_UserKey(Dlg_KeysWindow() ? Dlg_KeysWindow() : Dlg_JoystickWindow(), key);
}

void Choose(int32_t id, int32_t item)
{
    Gui_UserSelect(Dlg_KeysWindow() ? Dlg_KeysWindow() : Dlg_JoystickWindow(), id, item);
}

// Reads the slot's label, which can differ from the stored name: an empty slot shows "-", and
// "Return" shows as "Enter".
std::string Shown(int32_t slot)
{
    return Gui_Text(Dlg_KeysWindow(), KEYS_ID_FIRST_SLOT + slot);
}

// Slots are numbered through the first column and then the second, so adding this to an action
// gives its alternate slot.
constexpr int32_t ALTERNATE = SETTINGS_ACTION_COUNT;

TEST(LauncherKeyNames, KeysAreStoredByTheGamesNames)
{
    // Both cases of a letter give the capital. The keypad's keys have names of their own, but with
    // Num Lock off the 7 arrives as KP_Home and gets the plain "Home".
    const std::pair<uint32_t, const char*> named[] = {
        {GDK_KEY_a, "A"},
        {GDK_KEY_Z, "Z"},
        {GDK_KEY_7, "7"},
        {GDK_KEY_KP_7, "Keypad 7"},
        {GDK_KEY_KP_Home, "Home"},
        {GDK_KEY_KP_Enter, "Keypad Enter"},
        {GDK_KEY_Return, "Return"},
        {GDK_KEY_Shift_R, "Right Shift"},
        {GDK_KEY_Shift_L, "Left Shift"},
        {GDK_KEY_Control_R, "Right Ctrl"},
        {GDK_KEY_Alt_L, "Left Alt"},
        {GDK_KEY_ISO_Level3_Shift, "Right Alt"},
        {GDK_KEY_Caps_Lock, "CapsLock"},
        {GDK_KEY_Page_Down, "PageDown"},
        {GDK_KEY_F1, "F1"},
        {GDK_KEY_F11, "F11"},
        {GDK_KEY_KP_Decimal, "Keypad ."},
        {GDK_KEY_KP_Multiply, "Keypad *"},
        {GDK_KEY_bracketleft, "["},
        {GDK_KEY_backslash, "\\"},
        {GDK_KEY_apostrophe, "'"},
        {GDK_KEY_grave, "`"},
        {GDK_KEY_space, "Space"},
        {GDK_KEY_Escape, "Escape"},
    };
    for (const auto& [key, name] : named) {
        ASSERT_NE(Dlg_KeyName(key), nullptr) << name;
        EXPECT_STREQ(Dlg_KeyName(key), name);
    }
    // A null name means that the key can't be bound. Backspace has to be among these, since in the
    // dialog it empties a slot.
    for (const uint32_t key : {GDK_KEY_F12, GDK_KEY_Print, GDK_KEY_BackSpace, GDK_KEY_odiaeresis, GDK_KEY_Super_L})
        EXPECT_EQ(Dlg_KeyName(key), nullptr) << key;
}

// Up begins with W, Down with S and Down's alternate with the Down arrow. Giving S to Up hands W
// to Down; giving S to Down's alternate then hands the arrow key to Up. The key is pressed once as
// "s" and once as "S", and both count as the same key.
TEST_F(LauncherDialogs, AChosenKeySwapsWithTheSlotThatHadIt)
{
    EXPECT_EQ(Keys({
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_UP); },
                  [] { EXPECT_EQ(Shown(ACTION_UP), "Press a key..."); },
                  [] { Press(GDK_KEY_s); },
                  [] { EXPECT_EQ(Shown(ACTION_DOWN), "W"); },
                  // Across the columns: Down's alternate takes Up's key.
                  [] { Click(KEYS_ID_FIRST_SLOT + ALTERNATE + ACTION_DOWN); },
                  [] { Press(GDK_KEY_S); },
                  [] { Click(KEYS_ID_OK); },
              }),
              1);
    EXPECT_STREQ(settings.keys[ACTION_UP], "Down");
    EXPECT_STREQ(settings.keys[ACTION_DOWN], "W");
    EXPECT_STREQ(settings.alternateKeys[ACTION_DOWN], "S");
}

// Two slots are emptied one after the other. If an empty slot counted as a key already in use,
// emptying Down would swap with Up and put S there; instead both stay empty.
TEST_F(LauncherDialogs, BackspaceEmptiesTheSlotAndEmptySlotsDoNotSwap)
{
    EXPECT_EQ(Keys({
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_UP); },
                  [] { Press(GDK_KEY_BackSpace); },
                  [] { EXPECT_EQ(Shown(ACTION_UP), "-"); },
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_DOWN); },
                  [] { Press(GDK_KEY_BackSpace); },
                  [] { Click(KEYS_ID_OK); },
              }),
              1);
    EXPECT_STREQ(settings.keys[ACTION_UP], "");
    EXPECT_STREQ(settings.keys[ACTION_DOWN], "");
    EXPECT_STREQ(settings.alternateKeys[ACTION_CROSS], "");
    EXPECT_STREQ(settings.keys[ACTION_LEFT], "A");
}

// F12 has no name, so the slot goes on waiting. The first Escape is then bound to Cross, and
// Start, which had it, gets Cross's Space. The second Escape comes with no slot waiting and
// cancels the dialog, so the record keeps the keys it had before the swap.
TEST_F(LauncherDialogs, KeysWithoutANameAreIgnoredAndEscapeIsAKeyOnlyWhileCapturing)
{
    EXPECT_EQ(Keys({
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_CROSS); }, [] { Press(GDK_KEY_F12); },
                  [] { EXPECT_EQ(Shown(ACTION_CROSS), "Press a key..."); }, [] { Press(GDK_KEY_Escape); },
                  [] {
                      EXPECT_EQ(Shown(ACTION_CROSS), "Escape");
                      EXPECT_EQ(Shown(ACTION_START), "Space");
                  },
                  [] { Press(GDK_KEY_Escape); }, // no capture: cancels
              }),
              0);
    EXPECT_STREQ(settings.keys[ACTION_CROSS], "Space");
    EXPECT_STREQ(settings.keys[ACTION_START], "Escape");
}

// While a slot waits for a key, both Enter keys are bound like other keys and the dialog stays
// open. A second click on the waiting slot ends the wait and brings its old key back, so the Q
// pressed next doesn't reach Square and L2 keeps it.
TEST_F(LauncherDialogs, EnterKeysAndTheCaptureEndedByASecondClick)
{
    EXPECT_EQ(Keys({
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_CROSS); },
                  [] { Press(GDK_KEY_KP_Enter); },
                  [] { EXPECT_EQ(Shown(ACTION_CROSS), "Keypad Enter"); },
                  [] { Click(KEYS_ID_FIRST_SLOT + ALTERNATE + ACTION_CROSS); },
                  [] { Press(GDK_KEY_Return); },
                  [] { EXPECT_EQ(Shown(ALTERNATE + ACTION_CROSS), "Enter"); },
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_SQUARE); },
                  [] { Click(KEYS_ID_FIRST_SLOT + ACTION_SQUARE); },
                  [] { EXPECT_EQ(Shown(ACTION_SQUARE), "V"); },
                  [] { Press(GDK_KEY_q); }, // no capture: nothing changes
                  [] { Click(KEYS_ID_OK); },
              }),
              1);
    EXPECT_STREQ(settings.keys[ACTION_CROSS], "Keypad Enter");
    EXPECT_STREQ(settings.alternateKeys[ACTION_CROSS], "Return");
    EXPECT_STREQ(settings.keys[ACTION_L2], "Q");
}

// Aim takes the left button and Attack gets Aim's right one in exchange. "None" may be chosen more
// than once: were it swapped like a button, setting Attack to none after Telekinesis would hand
// the right button to Telekinesis.
TEST_F(LauncherDialogs, MouseButtonsSwapExceptNoneAndInvertAim)
{
    EXPECT_EQ(Keys({
                  [] { Choose(KEYS_ID_FIRST_MOUSE + 2, MOUSE_LEFT); }, // Aim takes Attack's button
                  [] { EXPECT_EQ(Gui_Selected(Dlg_KeysWindow(), KEYS_ID_FIRST_MOUSE), MOUSE_RIGHT); },
                  [] { Choose(KEYS_ID_FIRST_MOUSE + 1, MOUSE_NONE); },
                  [] { Choose(KEYS_ID_FIRST_MOUSE + 0, MOUSE_NONE); },
                  [] { Click(KEYS_ID_INVERT_YES); },
                  [] { Click(KEYS_ID_OK); },
              }),
              1);
    EXPECT_EQ(settings.mouseAttack, MOUSE_NONE);
    EXPECT_EQ(settings.mouseTelekinesis, MOUSE_NONE);
    EXPECT_EQ(settings.mouseAim, MOUSE_LEFT);
    EXPECT_EQ(settings.invertAim, 1);
}

TEST_F(LauncherDialogs, DefaultsRestoreTheKeysAndCancelKeepsTheRecord)
{
    std::strcpy(settings.keys[ACTION_UP], "I");
    settings.mouseAim = MOUSE_X2;
    settings.invertAim = 1;
    EXPECT_EQ(Keys({[] { Click(KEYS_ID_DEFAULTS); }, [] { Click(KEYS_ID_OK); }}), 1);
    EXPECT_STREQ(settings.keys[ACTION_UP], "W");
    EXPECT_EQ(settings.mouseAim, MOUSE_RIGHT);
    EXPECT_EQ(settings.invertAim, 0);

    // The accepted run above wrote the defaults into the record, so a key that differs from them
    // is needed again to show that a cancelled run leaves the record as it was.
    std::strcpy(settings.keys[ACTION_UP], "I");
    EXPECT_EQ(Keys({[] { Click(KEYS_ID_DEFAULTS); }, [] { Click(KEYS_ID_CANCEL); }}), 0);
    EXPECT_STREQ(settings.keys[ACTION_UP], "I");
    // Closing the window cancels; so does a quit asked for meanwhile (the script's end).
    EXPECT_EQ(Keys({[] { Click(KEYS_ID_DEFAULTS); }, [] { Gui_UserClose(Dlg_KeysWindow()); }}), 0);
    EXPECT_EQ(Keys({[] { Click(KEYS_ID_DEFAULTS); }}), 0);
    EXPECT_STREQ(settings.keys[ACTION_UP], "I");
    // The owner is disabled while a dialog is open and must be usable again however the dialog
    // ended.
    EXPECT_TRUE(owner.enabled);
}

TEST_F(LauncherDialogs, TheOwnerTakesNoInputWhileADialogIsOpen)
{
    int clicks = 0;
    // A static can be used in a lambda without a capture, so the handler reaches the test's
    // counter through this pointer.
    static int* s_clicks = nullptr;
    s_clicks = &clicks;
    owner.onCommand = [](GuiWindow*, int32_t, int32_t) { ++*s_clicks; };
    Gui_AddControl(&owner, GUI_BUTTON, "b", {}, 10, 10, 1);
    EXPECT_EQ(Keys({[this] { Gui_UserClick(&owner, 1); }, [] { Click(KEYS_ID_OK); }}), 1);
    EXPECT_EQ(clicks, 0);
    // The same click counts once the dialog has closed, which shows that the earlier one was
    // dropped because of the dialog and not for lack of a handler.
    Gui_UserClick(&owner, 1);
    EXPECT_EQ(clicks, 1);
}

// A binding the list doesn't offer, such as "paddle1", shows as item 0, the same item as an empty
// binding. It is overwritten only when the user chooses something in that list, so accepting the
// dialog keeps "paddle1" for L1, while Down, where item 0 was chosen, becomes empty.
TEST_F(LauncherDialogs, JoystickButtonsSwapAndAreKept)
{
    std::strcpy(settings.joystickBindings[ACTION_L1], "paddle1");
    EXPECT_EQ(Joystick({
                  [] { EXPECT_EQ(Gui_Selected(Dlg_JoystickWindow(), JOYSTICK_ID_FIRST_LIST + ACTION_L1), 0); },
                  [] { Choose(JOYSTICK_ID_FIRST_LIST + ACTION_UP, 1); }, // "a", Cross's button
                  [] { Choose(JOYSTICK_ID_FIRST_LIST + ACTION_DOWN, 0); },
                  [] { Click(JOYSTICK_ID_OK); },
              }),
              1);
    EXPECT_STREQ(settings.joystickBindings[ACTION_UP], "a");
    EXPECT_STREQ(settings.joystickBindings[ACTION_CROSS], "dpup");
    EXPECT_STREQ(settings.joystickBindings[ACTION_DOWN], "");
    EXPECT_STREQ(settings.joystickBindings[ACTION_L1], "paddle1");
    EXPECT_EQ(Dlg_JoystickButtonIndex("LeftShoulder"), 5);
    EXPECT_EQ(Dlg_JoystickButtonIndex(""), 0);
}

// The lists are disabled as soon as the joystick is switched off, but their bindings are kept for
// when it is switched on again. The later runs start from the switched-off record: the defaults
// turn the joystick back on only when they are accepted.
TEST_F(LauncherDialogs, JoystickOffDisablesTheListsAndEscapeCancels)
{
    EXPECT_EQ(Joystick({
                  [] { Click(JOYSTICK_ID_YES + 1); },
                  [] {
                      EXPECT_FALSE(Gui_Control(Dlg_JoystickWindow(), JOYSTICK_ID_FIRST_LIST)->enabled);
                      EXPECT_TRUE(Gui_IsChecked(Dlg_JoystickWindow(), JOYSTICK_ID_YES + 1));
                  },
                  [] { Choose(JOYSTICK_ID_FIRST_LIST, 3); }, // a disabled list takes nothing
                  [] { Click(JOYSTICK_ID_OK); },
              }),
              1);
    EXPECT_EQ(settings.joystickEnabled, 0);
    EXPECT_STREQ(settings.joystickBindings[ACTION_UP], "dpup");

    EXPECT_EQ(Joystick({[] { Click(JOYSTICK_ID_DEFAULTS); }, [] { Press(GDK_KEY_Escape); }}), 0);
    EXPECT_EQ(settings.joystickEnabled, 0);
    EXPECT_EQ(Joystick({[] { Click(JOYSTICK_ID_DEFAULTS); }, [] { Click(JOYSTICK_ID_OK); }}), 1);
    EXPECT_EQ(settings.joystickEnabled, 1);
}

TEST(LauncherScale, SizesFollowTheScreensDpi)
{
    // The size is multiplied by the DPI over 96, so 652 at 144 is 652 * 1.5 = 978, and the result
    // is rounded to the nearest whole number.
    EXPECT_EQ(Dlg_Scale(652, 96), 652);
    EXPECT_EQ(Dlg_Scale(652, 144), 978);
    EXPECT_EQ(Dlg_Scale(25, 120), 31); // 31.25
    EXPECT_EQ(Dlg_Scale(30, 120), 38); // 37.5 rounds up
}

} // namespace
