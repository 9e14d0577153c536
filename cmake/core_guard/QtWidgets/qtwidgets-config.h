// Put before Qt's own include folder for every core library: core code runs headless (CLI, tests),
// so reaching for a widget there is a build error, not a run-time surprise.
#error "core libraries must not include Qt Widgets; move this code to the subsystem's widgets library"
