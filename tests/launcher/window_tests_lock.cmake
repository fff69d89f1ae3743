# Read by CTest after the discovered tests: the launcher's window tests share the X server's
# pointer and keyboard, so they take turns; the layout tests' windows, mapped over the others',
# would take the clicks meant for them.
set_tests_properties(LauncherWindow.AClickOnAControlRewritesTheFile
                     LauncherWindow.PlayStartsTheGameProgramWithNoArgumentsInItsFolder
                     LauncherWindow.AKeyIsChosenInTheKeysDialogByPressingIt
                     LauncherWindow.TheLayoutCheckFindsCutAndOverlappingLabels
                     LauncherWindow.EveryWindowShowsEachLabelWholeAndNoControlOverlapsAnother
                     PROPERTIES RESOURCE_LOCK x_pointer)
