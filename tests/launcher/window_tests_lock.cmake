# Read by CTest after the discovered tests: the launcher's window tests share the X server's
# pointer and keyboard, so they take turns.
set_tests_properties(LauncherWindow.AClickOnAControlRewritesTheFile
                     LauncherWindow.PlayStartsTheGameProgramWithNoArgumentsInItsFolder
                     LauncherWindow.AKeyIsChosenInTheKeysDialogByPressingIt
                     PROPERTIES RESOURCE_LOCK x_pointer)
