#include "envlaunch/EnvLauncher.h"

// Turns the command line over to RunEnvLaunch, whose result becomes the exit code.
int main(int argc, char** argv) { return launchers::RunEnvLaunch(argc, argv); }
