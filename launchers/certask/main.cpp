/*
 * Runs the shared tool launcher with the kCertask entry, whose launch status is dropped.
 */
#include "orbtool/OrbToolLauncher.h"

int main(int argc, char** argv) { return launchers::RunOrbTool(launchers::kCertask, argc, argv); }
